#include "UAdminPage.h"
