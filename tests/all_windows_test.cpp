/*
 * Opens each top-level window of the three programs on an offscreen platform that main sets up
 * with one 1280 by 1024 screen, and reports any frame that leaves the screen, any control smaller
 * than its minimum size hint and any short text a control cuts off. initTestCase prepares a
 * temporary home, a database holding one user with many rights and 31 long-named tariffs, and the
 * stored connection values. adminWindow logs in once, driving the modal log-in dialog from a
 * timer, and most rows reuse the admin window it returns. open builds the window named by a row,
 * and inspect walks every tab page and tree node through clippedOnEveryPage and clippedControls,
 * then saves a screenshot. Windows stay open across rows, so designerWindowsSideBySide reuses the
 * designer windows earlier rows opened.
 */
#include "FreshDatabase.h"
#include "MemIniStore.h"
#include "MyDBIniFil.h"
#include "ScriptedPrompter.h"
#include "UAdminStartup.h"
#include "UAdmin_Arvelo.h"
#include "UAnzeigeGrafik.h"
#include "UCScript.h"
#include "UCfgStartup.h"
#include "UConfigLoader.h"
#include "UDB_Arvelo.h"
#include "UDbAusg.h"
#include "UDesignerCanvas.h"
#include "UDesignerOpen.h"
#include "UDesignerTools.h"
#include "UDialup.h"
#include "UFEditorStart.h"
#include "UFirebirdEnv.h"
#include "UImporterService.h"
#include "UMandant.h"
#include "UMandantForm.h"
#include "UPrompter.h"
#include "UQtLanguage.h"
#include "UReKuPre.h"
#include "UStatRun.h"
#include "UWindowPlacement.h"
#include "UquorPBXImp.h"
#include "UquorPBXadmin.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <memory>

namespace {
// Used in main to write the platform's screen configuration and in initTestCase to check that the
// platform applied it.
const QSize ScreenSize(1280, 1024);

// Joins the object names from the widget up to, but not including, its window, skipping unnamed
// widgets, and appends the class name, e.g. "Page/Edit_X <QLineEdit>".
QString describe(const QWidget *w)
{
    QStringList path;
    for (const QWidget *p = w; p && !p->isWindow(); p = p->parentWidget())
        if (!p->objectName().isEmpty())
            path.prepend(p->objectName());
    return path.join(QLatin1Char('/')) + QStringLiteral(" <") + QString::fromLatin1(w->metaObject()->className())
        + QLatin1Char('>');
}

// The text of an edit or a choice that its width cuts short (a short text: long ones scroll).
QString cutText(const QWidget *w)
{
    QString text;
    // Pixels added to the text's width before it is compared with the widget's width.
    int extra = 0;
    if (auto *edit = qobject_cast<const QLineEdit *>(w)) {
        // Password edits and the edits inside a combo or spin box are skipped; the combo is judged
        // as a whole further down.
        if (edit->echoMode() != QLineEdit::Normal || qobject_cast<QComboBox *>(w->parentWidget())
            || qobject_cast<QAbstractSpinBox *>(w->parentWidget()))
            return QString();
        text = edit->text();
        // With 8 added, a 100-pixel text in a 105-pixel-wide edit gives 108 > 105 and is reported.
        extra = 8;
    } else if (auto *combo = qobject_cast<const QComboBox *>(w)) {
        // A choice squeezed below the width of its items (or of a good part of them) hides them.
        if (w->width() < std::min(combo->sizeHint().width(), 150))
            return QStringLiteral("items of %1 pixels").arg(combo->sizeHint().width());
        text = combo->currentText();
        extra = 28;
    }
    // Empty texts and texts over 40 characters are never reported.
    if (text.isEmpty() || text.size() > 40)
        return QString();
    // Measured in the widget's own font, so a larger font on one control is taken into account.
    return w->fontMetrics().horizontalAdvance(text) + extra > w->width() ? text : QString();
}

// The controls of the window as shown now that are smaller than they need to show whole.
QStringList clippedControls(QWidget *window)
{
    QStringList out;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        // Hidden widgets, such as those on tab pages not shown, are skipped; clippedOnEveryPage
        // makes each page visible in turn.
        if (!w->isVisible() || w->isWindow())
            continue;
        // Scroll bars, the viewport and what an item view draws inside it size themselves.
        // ... and so do the edits inside a combo or spin box.
        if (qobject_cast<QScrollBar *>(w) || qobject_cast<QAbstractItemView *>(w->parentWidget())
            || qobject_cast<QComboBox *>(w->parentWidget()) || qobject_cast<QAbstractSpinBox *>(w->parentWidget())
            || (w->parentWidget() && qobject_cast<QAbstractItemView *>(w->parentWidget()->parentWidget())))
            continue;
        // A hint of zero or less in a dimension means the widget asks for nothing there, hence the
        // > 0 tests below.
        const QSize hint = w->minimumSizeHint();
        const QSizePolicy policy = w->sizePolicy();
        // An Ignored policy means the widget takes whatever size it is given, so being smaller
        // than its hint is not a fault.
        const bool narrow
            = hint.width() > 0 && w->width() < hint.width() && policy.horizontalPolicy() != QSizePolicy::Ignored;
        const bool low
            = hint.height() > 0 && w->height() < hint.height() && policy.verticalPolicy() != QSizePolicy::Ignored;
        // A control too small is reported by size; its text is checked only when its size is
        // acceptable.
        if (narrow || low)
            out << QStringLiteral("%1 %2x%3 < %4x%5")
                       .arg(describe(w))
                       .arg(w->width())
                       .arg(w->height())
                       .arg(hint.width())
                       .arg(hint.height());
        else if (const QString shown = cutText(w); !shown.isEmpty())
            out << describe(w) + QStringLiteral(" cuts \"") + shown + QLatin1Char('"');
        // The cells of a grid without a header, whose columns the user cannot widen.
        if (auto *table = qobject_cast<QTableView *>(w);
            table && table->model() && table->horizontalHeader()->isHidden()) {
            // A column may fall up to 2 pixels short of its hint: a hint of 82 passes in a column
            // 80 wide, and 83 does not.
            for (int c = 0; c < table->model()->columnCount(); ++c)
                if (!table->isColumnHidden(c)
                    && static_cast<const QAbstractItemView *>(table)->sizeHintForColumn(c) > table->columnWidth(c) + 2)
                    out << QStringLiteral("%1 column %2: %3 < %4")
                               .arg(describe(w))
                               .arg(c)
                               .arg(table->columnWidth(c))
                               .arg(static_cast<const QAbstractItemView *>(table)->sizeHintForColumn(c));
        }
    }
    return out;
}

// Three rounds, so that events posted while handling earlier ones, such as the layout requests a
// resize causes, are also handled before the sizes are read.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Shows every page of every tab control of the window in turn (the pages of the outer
// controls first, so that inner ones are reached) and collects the clipped controls of each.
QStringList clippedOnEveryPage(QWidget *window)
{
    settle();
    // The controls as the window first shows itself, before any tab is switched.
    QStringList out = clippedControls(window);
    for (QTabWidget *tabs : window->findChildren<QTabWidget *>()) {
        // Bring the control itself into view: every tab control above it shows the page holding it.
        for (QWidget *p = tabs; p && p != window; p = p->parentWidget())
            if (auto *outer
                = qobject_cast<QTabWidget *>(p->parentWidget() ? p->parentWidget()->parentWidget() : nullptr))
                if (outer->indexOf(p) >= 0)
                    outer->setCurrentWidget(p);
        for (int i = 0; i < tabs->count(); ++i) {
            // Hidden tabs cannot be shown and are skipped.
            if (!tabs->isTabVisible(i))
                continue;
            tabs->setCurrentIndex(i);
            settle();
            // Entries already found, for instance on the first view, are not added again with a
            // page suffix.
            for (const QString &c : clippedControls(window))
                if (!out.contains(c))
                    out << c + QStringLiteral(" (page ") + tabs->tabText(i) + QLatin1Char(')');
        }
    }
    return out;
}

// Returns an empty string when the whole frame lies inside the available area of the window's
// screen, else a description of both.
QString frameProblem(QWidget *window)
{
    settle();
    const QRect frame = window->frameGeometry();
    const QRect screen = window->screen()->availableGeometry();
    if (screen.contains(frame))
        return QString();
    return QStringLiteral("frame %1,%2 %3x%4 outside the screen %5x%6")
        .arg(frame.x())
        .arg(frame.y())
        .arg(frame.width())
        .arg(frame.height())
        .arg(screen.width())
        .arg(screen.height());
}
} // namespace

// Every top-level window of the three programs, opened as the programs open them on a
// 1280 x 1024 screen: the frame lies on the screen and no control of any page is smaller than
// it needs to show whole. Screenshots of the windows go to the build folder.
class TestAllWindows : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void standardButtonsSpeakGerman();
    void windowFits_data();
    void windowFits();
    void designerWindowsSideBySide();

private:
    // Returns the window named by the row, or null when it could not be opened.
    QWidget *open(const QString &name);
    // Creates and logs in the admin window on its first call and returns the same window
    // afterwards, or null if its StartUp fails.
    TForm_AdminArvelo *adminWindow();
    // What is wrong with the shown window (empty when nothing); saves a screenshot.
    QStringList inspect(QWidget *window, const QString &name);

    // Serves as the programs' home and as the current directory, so every relative file the
    // windows write lands there.
    QTemporaryDir m_home;
    FreshDatabase m_db;
    QSqlDatabase m_conn;
    // Writes hospital.ini entries into the database over m_conn.
    std::unique_ptr<TMyDBIniFile> m_settings;
    std::unique_ptr<TDataModule_Hosp_Arvelo> m_dm;
    std::unique_ptr<TForm_AdminArvelo> m_admin;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    // Windows made by open with the admin window as parent; QPointer turns null once Qt deletes
    // one, so cleanup never deletes it twice.
    QList<QPointer<QWidget>> m_opened;
    // Filled by the log-in driver in adminWindow and reported by the Anmeldung row.
    QStringList m_loginProblems;
    // Owned by windows opened in a row.
    std::unique_ptr<TStatisticsRun> m_run;
    std::unique_ptr<TImporterService> m_service;
    // The settings store given to the configurator window, kept in memory.
    MemIniStore m_cfgStore;
};

void TestAllWindows::initTestCase()
{
    // Confirms that the offscreen screen configuration written in main took effect.
    QCOMPARE(QGuiApplication::primaryScreen()->geometry().size(), ScreenSize);
    QVERIFY2(m_db.isValid(), qPrintable(m_db.error()));
    qputenv("QUORPBX_HOME", m_home.path().toLocal8Bit());
    // Relative paths used by the windows resolve into the temporary home.
    QVERIFY(QDir::setCurrent(m_home.path()));
    m_conn = m_db.open(QStringLiteral("allwindows"));
    QVERIFY(m_conn.isOpen());
    m_settings = std::make_unique<TMyDBIniFile>(m_conn, QStringLiteral("hospital.ini"));
    // Stores the connection values in user.ini in the home, where data modules created later find
    // them.
    TDataModule_Hosp_Arvelo::SetStoredValuesFile(m_home.filePath(QStringLiteral("user.ini")));
    QString error;
    QVERIFY2(TDataModule_Hosp_Arvelo::StoreConnectionValues(m_db.values(), &error), qPrintable(error));
    // The user and password the log-in driver types, with the rights list after the protected
    // password.
    QVERIFY(m_settings->WriteString(QStringLiteral("User"), QStringLiteral("anna"),
        ProtectPassword(QStringLiteral("geheim")) + QStringLiteral(";KT,KU,KN,KX,SE,PF,WS,NK,T1,T2")));
    // A site with many tariffs: the tariff choices must still show their names.
    QSqlQuery q(m_conn);
    // Each of 31 long tariff names is written both to the settings and to TARIF, so the tariff
    // choices must still fit them.
    for (int t = 1; t <= 31; ++t) {
        const QString name = QStringLiteral("Tarif Wahlleistung Station %1").arg(t);
        QVERIFY(m_settings->WriteString(QStringLiteral("Tarif%1").arg(t), QStringLiteral("Name"), name));
        q.prepare(QStringLiteral("INSERT INTO TARIF (IDX, BEZEICHNUNG) VALUES (?, ?)"));
        q.addBindValue(t);
        q.addBindValue(name);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }
    // Lives for the whole run, so every box any window shows goes to it.
    m_prompter = std::make_unique<ScriptedPrompter>();
}

void TestAllWindows::cleanupTestCase()
{
    // Deleting a null QPointer's data is a no-op, so windows already gone are skipped.
    for (const QPointer<QWidget> &w : m_opened)
        delete w.data();
    delete Form1;
    delete Form2;
    delete Form_Formularoptionen;
    // The admin window is closed through its own stop path before it is destroyed.
    if (m_admin)
        m_admin->CloseForStop();
    m_admin.reset();
    SetPrompterParent(nullptr);
    FreeConfig();
    // The global is cleared before m_dm is destroyed, so nothing can reach a dead module through
    // it.
    DataModule_Hosp_Arvelo = nullptr;
    m_dm.reset();
    m_service.reset();
    m_run.reset();
}

// Qt's own buttons read German in the programs.
void TestAllWindows::standardButtonsSpeakGerman()
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("quorPBX"), QStringLiteral("Speichern?"),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // The mnemonic ampersand is removed before comparing.
    QCOMPARE(box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')), QStringLiteral("Ja"));
    QCOMPARE(box.button(QMessageBox::No)->text().remove(QLatin1Char('&')), QStringLiteral("Nein"));
    QCOMPARE(box.button(QMessageBox::Cancel)->text().remove(QLatin1Char('&')), QStringLiteral("Abbrechen"));
    QLineEdit edit;
    // The caller owns the menu this returns, hence the delete once its actions are read.
    QMenu *menu = edit.createStandardContextMenu();
    QStringList actions;
    for (QAction *a : menu->actions())
        actions << a->text();
    delete menu;
    QVERIFY2(actions.join(QLatin1Char(' ')).contains(QStringLiteral("Kopieren")), qPrintable(actions.join(' ')));
}

TForm_AdminArvelo *TestAllWindows::adminWindow()
{
    if (m_admin)
        return m_admin.get();
    m_dm = std::make_unique<TDataModule_Hosp_Arvelo>();
    DataModule_Hosp_Arvelo = m_dm.get();
    m_admin = std::make_unique<TForm_AdminArvelo>();
    SetPrompterParent(m_admin.get());
    // The log-in dialog is answered, and checked, while it waits for its user.
    QTimer driver;
    // Stays as the result if the timer never meets the dialog.
    m_loginProblems = QStringList { QStringLiteral("the log-in dialog did not show") };
    connect(&driver, &QTimer::timeout, this, [&] {
        auto *form = qobject_cast<TForm_Mandant *>(QApplication::activeModalWidget());
        // The property marks the dialog as handled, so later ticks of the 10 ms timer leave it
        // alone while it closes.
        if (!form || !form->isVisible() || form->property("answered").toBool())
            return;
        form->setProperty("answered", true);
        // Inspected before it is filled in, as the user first sees it.
        m_loginProblems = inspect(form, QStringLiteral("Anmeldung"));
        QTest::keyClicks(form->findChild<QLineEdit *>(QStringLiteral("Edit_Name")), QStringLiteral("anna"));
        QTest::keyClicks(form->findChild<QLineEdit *>(QStringLiteral("Edit_Passwort")), QStringLiteral("geheim"));
        QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("Button_OK")), Qt::LeftButton);
    });
    // StartUp blocks in the modal dialog's event loop, where this timer keeps firing until the
    // dialog has been answered.
    driver.start(10);
    const bool started = m_admin->StartUp();
    driver.stop();
    if (!started)
        return nullptr;
    ShowAdministrationWindow(*m_admin);
    return m_admin.get();
}

void TestAllWindows::windowFits_data()
{
    QTest::addColumn<QString>("window");
    for (const char *name :
        { "Anmeldung", "Admin_Arvelo", "Personendaten", "Script Erstellung", "Statistik-Ergebnis", "Grafische Anzeige",
            "Vorschau", "Formular Editor", "quorFDesigner", "Formularvorschau", "quorPBXAdmin", "quorPBXImp" })
        QTest::newRow(name) << QString::fromLatin1(name);
}

QWidget *TestAllWindows::open(const QString &name)
{
    if (name == QLatin1String("quorPBXAdmin")) {
        // The configurator is built from its services alone and needs no admin window or log-in.
        TConfiguratorServices svc;
        svc.Settings = &m_cfgStore;
        svc.ModuleCount = 10;
        svc.ProgramDir = m_home.path() + QLatin1Char('/');
        // The same 31 tariff names go into the configurator's store.
        for (int t = 1; t <= 31; ++t)
            m_cfgStore.WriteString(QStringLiteral("Tarif%1").arg(t), QStringLiteral("Name"),
                QStringLiteral("Tarif Wahlleistung Station %1").arg(t));
        auto *w = new TForm_quorPBXAdmin(std::move(svc));
        ShowConfiguratorWindow(*w);
        w->Start(QStringLiteral("1"));
        return w;
    }
    if (name == QLatin1String("quorPBXImp")) {
        m_service
            = std::make_unique<TImporterService>(QStringList { QStringLiteral("quorPBXImp"), QStringLiteral("/I=1") });
        auto *w = new TForm_Import_quorPBX(*m_service);
        w->show();
        return w;
    }
    // Every remaining window needs the logged-in admin window, which becomes their parent.
    TForm_AdminArvelo *admin = adminWindow();
    if (!admin)
        return nullptr;
    if (name == QLatin1String("Admin_Arvelo"))
        return admin;
    QWidget *w = nullptr;
    if (name == QLatin1String("Script Erstellung")) {
        w = new TForm_CreateScript(admin);
    } else if (name == QLatin1String("Statistik-Ergebnis")) {
        // Kept as a member because the result window holds a reference to it, which must stay
        // valid until cleanup.
        m_run = std::make_unique<TStatisticsRun>(m_conn);
        if (!m_run->Open({ QStringLiteral("select IDX, BEZEICHNUNG from TARIF order by IDX") }))
            return nullptr;
        w = new TFDbAusg(*m_run, admin);
    } else if (name == QLatin1String("Grafische Anzeige")) {
        w = new TForm_AnzeigeGrafisch(admin);
    } else if (name == QLatin1String("Vorschau")) {
        w = new TForm_Preview({}, admin);
    } else if (name == QLatin1String("Formular Editor")) {
        // Returned without entering m_opened; cleanup deletes it through its global pointer.
        ShowFormularoptionen(QStringLiteral("RechnungT1.form"));
        return Form_Formularoptionen;
    } else if (name == QLatin1String("quorFDesigner") || name == QLatin1String("Formularvorschau")) {
        // Form2 is made once; both designer rows share it, and the options window is opened first
        // when no earlier row opened it.
        if (!Form2) {
            if (!Form_Formularoptionen)
                ShowFormularoptionen(QStringLiteral("RechnungT1.form"));
            OpenFormDesigner(
                qEnvironmentVariable("QUORPBX_SOURCE_DIR") + QStringLiteral("/tools/demo/RechnungT1.form"));
        }
        return name == QLatin1String("quorFDesigner") ? static_cast<QWidget *>(Form2) : static_cast<QWidget *>(Form1);
    }
    // Only windows made in this function are tracked for cleanup and shown here.
    if (w) {
        m_opened << w;
        w->show();
    }
    return w;
}

QStringList TestAllWindows::inspect(QWidget *w, const QString &name)
{
    QStringList problems;
    // A window not shown cannot be measured, so this is its only problem.
    if (!w->isVisible())
        return { QStringLiteral("not shown") };
    const QString frame = frameProblem(w);
    if (!frame.isEmpty())
        problems << frame;
    problems << clippedOnEveryPage(w);
    // The designer's tool window shows one property page per node of its tree.
    if (auto *tree = w->findChild<QTreeWidget *>(QStringLiteral("TreeView1"))) {
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            tree->setCurrentItem(*it);
            // setCurrentItem does not emit itemClicked, so the signal is emitted by hand to make
            // the tool window switch its property page.
            emit tree->itemClicked(*it, 0);
            settle();
            for (const QString &c : clippedControls(w))
                if (!problems.contains(c))
                    problems << c + QStringLiteral(" (node ") + (*it)->text(0) + QLatin1Char(')');
        }
    }
    // A title cut short in the title bar.
    const int titleWidth = w->fontMetrics().horizontalAdvance(w->windowTitle()) + 100;
    if (w->width() < titleWidth)
        problems << QStringLiteral("title \"%1\" wider than the window (%2 < %3)")
                        .arg(w->windowTitle())
                        .arg(w->width())
                        .arg(titleWidth);
    // The window's position and size head the list only when something was found.
    if (!problems.isEmpty())
        problems.prepend(QStringLiteral("window %1,%2 %3x%4")
                             .arg(w->frameGeometry().x())
                             .arg(w->frameGeometry().y())
                             .arg(w->frameGeometry().width())
                             .arg(w->frameGeometry().height()));
    // Switching pages and nodes can resize the window, so the frame is checked again; it is added
    // only when it differs from the first finding.
    const QString frameAfter = frameProblem(w);
    if (!frameAfter.isEmpty() && frameAfter != frame)
        problems << frameAfter;
    // Saved next to the test executable, one file per row.
    w->grab().save(
        QCoreApplication::applicationDirPath() + QStringLiteral("/allwindows-") + name + QStringLiteral(".png"));
    return problems;
}

void TestAllWindows::windowFits()
{
    QFETCH(QString, window);
    QStringList problems;
    if (window == QLatin1String("Anmeldung")) {
        // The first call logs in, and m_loginProblems then holds what the driver found in the
        // log-in dialog.
        QVERIFY(adminWindow());
        problems = m_loginProblems;
    } else if (window == QLatin1String("Personendaten")) {
        // The admission dialog, modal, as "Neu" on the person search opens it.
        TForm_AdminArvelo *admin = adminWindow();
        QVERIFY(admin);
        auto *neu = admin->findChild<QPushButton *>(QStringLiteral("Button_Neu"));
        QVERIFY(neu);
        bool seen = false;
        // The click below blocks in the dialog's modal loop; this zero timer fires inside that
        // loop, where the dialog is the active modal widget.
        QTimer::singleShot(0, this, [&] {
            auto *dlg = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dlg)
                return;
            seen = true;
            problems = inspect(dlg, window);
            // Rejecting ends the modal loop, so the click returns.
            dlg->reject();
        });
        // The page holding Neu is shown first, so the button is visible when it is clicked.
        admin->PageControl_Admin->setCurrentWidget(admin->TabSheet(QStringLiteral("TabSheet_PINDaten")));
        neu->click();
        QVERIFY2(seen, "the dialog did not open");
    } else {
        QWidget *w = open(window);
        QVERIFY2(w, "the window did not open");
        problems = inspect(w, window);
    }
    QVERIFY2(problems.isEmpty(), qPrintable(QLatin1Char('\n') + problems.join(QLatin1Char('\n'))));
}

// The canvas opens beside the tool window, both whole on the screen.
void TestAllWindows::designerWindowsSideBySide()
{
    // Opens, or reuses from earlier rows, the options window, the tool window and the canvas.
    QVERIFY(open(QStringLiteral("Formularvorschau")));
    QVERIFY(Form1 && Form2);
    QVERIFY2(!Form1->frameGeometry().intersects(Form2->frameGeometry()),
        qPrintable(QStringLiteral("canvas %1,%2 %3x%4 over the tool window %5,%6 %7x%8")
                       .arg(Form1->x())
                       .arg(Form1->y())
                       .arg(Form1->width())
                       .arg(Form1->height())
                       .arg(Form2->x())
                       .arg(Form2->y())
                       .arg(Form2->width())
                       .arg(Form2->height())));
    if (Form_Formularoptionen) {
        QVERIFY(!Form_Formularoptionen->frameGeometry().intersects(Form1->frameGeometry()));
        QVERIFY(!Form_Formularoptionen->frameGeometry().intersects(Form2->frameGeometry()));
    }
    // Dialogs of a designer window belong to it, not to the main window behind it.
    Form2->activateWindow();
    // Also sets the application's active window directly, so DialogParent sees Form2 as active.
    QApplication::setActiveWindow(Form2);
    QCOMPARE(DialogParent(), static_cast<QWidget *>(Form2));
}

int main(int argc, char *argv[])
{
    // One screen of 1280 x 1024 pixels.
    QTemporaryDir dir;
    // Screen configuration read by the offscreen platform plugin.
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    QFile f(config);
    // Without the configuration the screen size check would fail, so the run stops here with exit
    // code 2.
    if (!f.open(QIODevice::WriteOnly))
        return 2;
    f.write(
        QStringLiteral("{\"screens\": [{\"name\": \"Bildschirm\", \"x\": 0, \"y\": 0, \"width\": %1, \"height\": %2, "
                       "\"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}")
            .arg(ScreenSize.width())
            .arg(ScreenSize.height())
            .toUtf8());
    f.close();
    // Must be set before QApplication is constructed, since the platform plugin is chosen then.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    // The designer's and the preview's per-user values stay in the test's folder.
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toLocal8Bit());
    QApplication app(argc, argv);
    InstallQtTranslations(&app);
    InstallWindowFitting();
    // Chosen before TestAllWindows is constructed, since its FreshDatabase member is built with
    // it.
    SelectFirebirdRuntime();
    TestAllWindows t;
    return QTest::qExec(&t, argc, argv);
}

#include "all_windows_test.moc"
