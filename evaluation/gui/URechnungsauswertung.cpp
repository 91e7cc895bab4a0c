/*
 * Lists the folders of the invoice archive and, for the current folder, its .BRE and .EVN files as
 * the two check boxes choose, then shows or prints the stored pages of the chosen file. Every file
 * listing ends by refilling the folder list, and m_refilling keeps that refill's row changes from
 * starting another listing. allowed() is checked before each listing and each reprint, so users
 * without the right get empty lists and no output.
 */
#include "URechnungsauswertung.h"

#include "UCfg.h"
#include "UInvoiceArchive.h"
#include "UMandant.h"
#include "UPrompter.h"
#include "UReKuFR.h"
#include "UReKuOut.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <utility>

namespace {

// Hourglass while the page reads the file system.
struct WaitCursor
{
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

TPage_Rechnungsauswertung::TPage_Rechnungsauswertung(QWidget *parent)
    : TAdminPage(parent)
{
    setObjectName(QStringLiteral("Page_Rechnungsauswertung"));
    auto *grid = new QGridLayout(this);
    ListBox_RechDirs = new QListWidget(this);
    ListBox_RechDirs->setObjectName(QStringLiteral("ListBox_RechDirs"));
    ListBox_RechFiles = new QListWidget(this);
    ListBox_RechFiles->setObjectName(QStringLiteral("ListBox_RechFiles"));
    ListBox_RechFiles->setSortingEnabled(true);
    CheckBox_RechRechnung = new QCheckBox(QStringLiteral("Rechnung"), this);
    CheckBox_RechRechnung->setObjectName(QStringLiteral("CheckBox_RechRechnung"));
    CheckBox_RechRechnung->setChecked(true);
    CheckBox_RechEVN = new QCheckBox(QStringLiteral("EVN"), this);
    CheckBox_RechEVN->setObjectName(QStringLiteral("CheckBox_RechEVN"));
    CheckBox_RechEVN->setChecked(true);
    Button_RechVorschau = new QPushButton(QStringLiteral("Vorschau"), this);
    Button_RechVorschau->setObjectName(QStringLiteral("Button_RechVorschau"));
    Button_RechDruck = new QPushButton(QStringLiteral("Druck"), this);
    Button_RechDruck->setObjectName(QStringLiteral("Button_RechDruck"));

    grid->addWidget(new QLabel(QStringLiteral("Verzeichnis"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Rechnungen"), this), 0, 1);
    grid->addWidget(ListBox_RechDirs, 1, 0, 3, 1);
    grid->addWidget(ListBox_RechFiles, 1, 1, 3, 1);
    grid->addWidget(CheckBox_RechRechnung, 1, 2);
    grid->addWidget(CheckBox_RechEVN, 2, 2);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(Button_RechVorschau);
    buttons->addWidget(Button_RechDruck);
    buttons->addStretch();
    grid->addLayout(buttons, 3, 2);

    connect(ListBox_RechDirs, &QListWidget::itemClicked, this, [this] { ListBox_RechDirsClick(); });
    // A folder chosen with the keys lists its files as a click does.
    connect(ListBox_RechDirs, &QListWidget::currentRowChanged, this, [this] {
        // ListBox_RechDirsClick itself refills the folder list, which moves the current row;
        // without this guard, that change would list the files again and recurse without end.
        if (!m_refilling)
            ListBox_RechDirsClick();
    });
    connect(CheckBox_RechRechnung, &QCheckBox::clicked, this, [this] { ListBox_RechDirsClick(); });
    connect(CheckBox_RechEVN, &QCheckBox::clicked, this, [this] { ListBox_RechDirsClick(); });
    connect(Button_RechVorschau, &QPushButton::clicked, this, [this] { Button_RechVorschauClick(); });
    connect(Button_RechDruck, &QPushButton::clicked, this, [this] { Button_RechDruckClick(); });
}

bool TPage_Rechnungsauswertung::allowed() const
{
    // Only for users who may see the call evaluation: the archive shows its invoices and lists.
    return !HasRight(UserRights, QStringLiteral("NK")) && !HasRight(UserRights, QStringLiteral("NG"));
}

void TPage_Rechnungsauswertung::PageShown()
{
    ListInvoiceFolders();
    ListBox_RechDirsClick();
}

void TPage_Rechnungsauswertung::ListInvoiceFolders()
{
    // The old row is kept so the refill can restore the position, clamped to the new count: row 5
    // with 3 folders becomes row 2, and no previous row leaves none selected.
    const int index = ListBox_RechDirs->currentRow();
    // Refilling the list moves its current row without the user choosing a folder.
    const bool refilling = std::exchange(m_refilling, true);
    ListBox_RechDirs->clear();
    if (allowed()) {
        ListBox_RechDirs->addItems(::ListInvoiceFolders());
        if (ListBox_RechDirs->count() > 0 && index >= 0)
            ListBox_RechDirs->setCurrentRow(qMin(index, ListBox_RechDirs->count() - 1));
    }
    m_refilling = refilling;
}

void TPage_Rechnungsauswertung::ListBox_RechDirsClick()
{
    WaitCursor wait;
    ListBox_RechFiles->clear();
    QStringList patterns;
    if (CheckBox_RechRechnung->isChecked())
        patterns << QStringLiteral("*.BRE");
    if (CheckBox_RechEVN->isChecked())
        patterns << QStringLiteral("*.EVN");
    // Files are read only when a folder is current; the list sorts them, and the first one in
    // sorted order becomes current.
    if (allowed() && ListBox_RechDirs->currentItem())
        ListBox_RechFiles->addItems(ListInvoiceFiles(ListBox_RechDirs->currentItem()->text(), patterns));
    if (ListBox_RechFiles->count() > 0)
        ListBox_RechFiles->setCurrentRow(0);
    // The folders are refreshed after the files, so folders added to or removed from the archive
    // show up on the next listing.
    ListInvoiceFolders();
}

void TPage_Rechnungsauswertung::Button_RechVorschauClick()
{
    // Both flags are set before the reprint, one true and one false, so neither keeps a value left
    // by the other button.
    DoPreview = true;
    DoPrint = false;
    ReprintStoredInvoice(true);
}

void TPage_Rechnungsauswertung::Button_RechDruckClick()
{
    DoPrint = true;
    DoPreview = false;
    ReprintStoredInvoice(false);
}

bool TPage_Rechnungsauswertung::ReprintStoredInvoice(bool preview)
{
    if (!allowed() || !ListBox_RechFiles->currentItem())
        return false;
    // The entry's display text is mapped back to a file name, and that name is checked under the
    // archive path.
    const QString name = InvoiceFileOfEntry(ListBox_RechFiles->currentItem()->text());
    if (!QFileInfo::exists(InvoiceArchivePath(name))) {
        // A file that vanished since it was listed is reported, and the lists are refreshed so the
        // stale entry disappears.
        Prompter().Message(QStringLiteral("Die Datei \"%1\" gibt es nicht mehr.").arg(name), TPrompter::Warning);
        ListBox_RechDirsClick();
        return false;
    }
    QStringList list;
    {
        // The wait cursor's scope ends after loading, so the preview window or the print runs with
        // the normal cursor.
        WaitCursor wait;
        LoadInvoiceArchive(name, list);
    }
    int result = 0;
    if (preview)
        ShowPreviewList(list, result);
    else
        PrintPages(list, 0, 0, result, 0);
    return true;
}
