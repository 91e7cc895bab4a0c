#pragma once

#include <QString>

class QWidget;
class TAdminPage;

// The content of the page named by its TabSheet objectName ("TabSheet_EinstNst"), created as
// a child of parent; nullptr for a page without content of its own.
TAdminPage *CreateAdminPage(const QString &tabSheet, QWidget *parent);
