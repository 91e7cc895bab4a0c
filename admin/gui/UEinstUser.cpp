/*
 * Builds the "Nutzer" page, which lists the keys of the User section of MainSettings and edits one
 * record at a time. Selecting a row decodes the record with ShowUserRecord into the fields and
 * right boxes and keeps the name, the raw value and the codes that have no box. Saving checks the
 * input, combines boxes and held codes into a TUserEdit for SaveUserRecord, refills the list,
 * re-reads the logged-in user's rights and emits OwnRightsChanged and DispatchRequested. Deleting
 * first asks UserDeleteRefusal, then the user, then removes the key.
 */
#include "UEinstUser.h"

#include "MyDBIniFil.h"
#include "UAdminProgram.h"
#include "UCfg.h"
#include "UCfgGui.h"
#include "UConfigLoader.h"
#include "UDB_Arvelo.h"
#include "UMandant.h"
#include "UMulLang.h"
#include "UPrompter.h"
#include "UUserEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSqlDatabase>
#include <QVBoxLayout>

namespace {
const QString UserSection = QStringLiteral("User");

// The validator lets only digits, commas and spaces be typed, for example "1, 4,7"; an empty text
// is accepted too. Saving checks the text again with IsNumberListText.
QLineEdit *numberEdit(QWidget *parent, const QString &name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9, ]*")), e));
    return e;
}
} // namespace

TPage_EinstUser::TPage_EinstUser(QWidget *parent)
    : TAdminPage(parent)
{
    setObjectName(QStringLiteral("Page_EinstUser"));
    auto *outer = new QHBoxLayout(this);

    auto *left = new QVBoxLayout;
    ListBox_EinstUser = new QListWidget(this);
    ListBox_EinstUser->setObjectName(QStringLiteral("ListBox_EinstUser"));
    ListBox_EinstUser->installEventFilter(this);
    left->addWidget(ListBox_EinstUser);
    auto *buttons = new QHBoxLayout;
    Button_EinstDel = new QPushButton(QStringLiteral("Löschen"), this);
    Button_EinstDel->setObjectName(QStringLiteral("Button_EinstDel"));
    Button_EinstDel->setToolTip(QStringLiteral("Nutzer löschen"));
    Button_EinstSav = new QPushButton(QStringLiteral("Speichern"), this);
    Button_EinstSav->setObjectName(QStringLiteral("Button_EinstSav"));
    Button_EinstSav->setToolTip(QStringLiteral("Nutzer speichern"));
    buttons->addWidget(Button_EinstDel);
    buttons->addWidget(Button_EinstSav);
    left->addLayout(buttons);
    outer->addLayout(left, 1);

    auto *form = new QFormLayout;
    // Each label is named "Label_" plus the field's objectName, for example
    // Label_Edit_EinstUserName, so a field needs its objectName before addRow.
    auto addRow = [&](const QString &label, QWidget *field, const QString &hint) {
        auto *l = new QLabel(label, this);
        l->setObjectName(QStringLiteral("Label_") + field->objectName());
        field->setToolTip(hint);
        form->addRow(l, field);
    };
    Edit_EinstUserName = new QLineEdit(this);
    Edit_EinstUserName->setObjectName(QStringLiteral("Edit_EinstUserName"));
    addRow(QStringLiteral("Benutzername"), Edit_EinstUserName, QStringLiteral("Name bei der Anmeldung"));
    Edit_EinstUserPasswort = new QLineEdit(this);
    Edit_EinstUserPasswort->setObjectName(QStringLiteral("Edit_EinstUserPasswort"));
    Edit_EinstUserPasswort->setEchoMode(QLineEdit::Password);
    addRow(QStringLiteral("Passwort"), Edit_EinstUserPasswort, QStringLiteral("Passwort für die Anmeldung"));
    ComboBox_EinstNutzerLanguage = new QComboBox(this);
    ComboBox_EinstNutzerLanguage->setObjectName(QStringLiteral("ComboBox_EinstNutzerLanguage"));
    addRow(QStringLiteral("Sprache"), ComboBox_EinstNutzerLanguage, QStringLiteral("Sprache für den Nutzer"));
    Edit_EinstUserTarife = numberEdit(this, QStringLiteral("Edit_EinstUserTarife"));
    addRow(QStringLiteral("Tarife (mit , trennen)"), Edit_EinstUserTarife,
        QStringLiteral("Tarife, die der Nutzer ansehen und bearbeiten darf."));
    Edit_EinstUserStatistik = numberEdit(this, QStringLiteral("Edit_EinstUserStatistik"));
    addRow(QStringLiteral("Statistiken (mit , trennen)"), Edit_EinstUserStatistik,
        QStringLiteral("Statistiken, die der Nutzer ansehen darf"));

    auto *boxes = new QGridLayout;
    // code is the rights code under which the box is stored in CodeBoxes; boxes fill two columns,
    // so the seventh box ("WS") lands at row 3, column 0.
    const struct
    {
        const char *name;
        const char *caption;
        const char *code;
    } codeBoxes[] = { { "CheckBox3", "Konf. Tarife", "KT" }, { "CheckBox4", "Konf. User", "KU" },
        { "CheckBox5", "Konf. NSt.", "KN" }, { "CheckBox6", "PIN Anzeige", "KX" },
        { "CheckBox7", "Statistik Konf.", "SE" }, { "CheckBox8", "Konf. Pflichtfelder", "PF" },
        { "CheckBox9", "Wartung", "WS" } };
    int i = 0;
    for (const auto &b : codeBoxes) {
        auto *box = new QCheckBox(QString::fromUtf8(b.caption), this);
        box->setObjectName(QString::fromLatin1(b.name));
        // CodeBoxes is a QMap, so every loop over it runs in code order, not in this table's
        // order.
        CodeBoxes.insert(QString::fromLatin1(b.code), box);
        boxes->addWidget(box, i / 2, i % 2);
        ++i;
    }
    CodeBoxes.value(QStringLiteral("KT"))->setToolTip(QStringLiteral("Tarife können von Nutzer bearbeitet werden"));
    auto *right = new QVBoxLayout;
    right->addLayout(form);
    right->addLayout(boxes);
    right->addStretch();
    outer->addLayout(right, 2);

    connect(ListBox_EinstUser, &QListWidget::itemClicked, this, &TPage_EinstUser::ListBox_EinstUserClick);
    // Both signals load the record; clicking the current row reloads it and discards unsaved
    // edits.
    connect(ListBox_EinstUser, &QListWidget::currentRowChanged, this, [this] { ListBox_EinstUserClick(); });
    connect(Button_EinstDel, &QPushButton::clicked, this, &TPage_EinstUser::Button_EinstDelClick);
    connect(Button_EinstSav, &QPushButton::clicked, this, &TPage_EinstUser::Button_EinstSavClick);
}

// The language list is filled only here, not per user.
void TPage_EinstUser::StartUp()
{
    ComboBox_EinstNutzerLanguage->clear();
    if (LanguageTable)
        ComboBox_EinstNutzerLanguage->addItems(
            LanguageTable->GetLanguages().split(QLatin1Char('\t'), Qt::SkipEmptyParts));
}

void TPage_EinstUser::PageShown()
{
    fillUserList();
}

void TPage_EinstUser::fillUserList()
{
    QStringList users;
    // ReadSection yields the key names, that is the user names; without settings the list stays
    // empty.
    if (MainSettings)
        MainSettings->ReadSection(UserSection, users);
    {
        // Blocked so that the refill does not load a record for every intermediate row; the record
        // of the first row is loaded once afterwards.
        const QSignalBlocker block(ListBox_EinstUser);
        ListBox_EinstUser->clear();
        ListBox_EinstUser->addItems(users);
        SetListBoxIndex(ListBox_EinstUser, users.isEmpty() ? -1 : 0);
    }
    // With an empty list the row is -1, the click returns at once, and the fields keep showing the
    // previous user.
    ListBox_EinstUserClick();
}

void TPage_EinstUser::ListBox_EinstUserClick()
{
    const int row = GetListBoxIndex(ListBox_EinstUser);
    // Without a selection or a settings object nothing changes.
    if (row < 0 || !MainSettings)
        return;
    const QString name = ListBox_EinstUser->item(row)->text();
    if (name.isEmpty())
        return;
    const QString value = MainSettings->ReadString(UserSection, name, QString());
    // The password field is cleared, so a save passes only a password the user types.
    const TUserEditorView v = ShowUserRecord(value);
    m_shownName = name;
    m_shownValue = value;
    Edit_EinstUserName->setText(name);
    Edit_EinstUserPasswort->clear();
    Edit_EinstUserTarife->setText(v.tariffs);
    Edit_EinstUserStatistik->setText(v.statistics);
    for (auto it = CodeBoxes.cbegin(); it != CodeBoxes.cend(); ++it)
        it.value()->setChecked(v.codes.value(it.key()));
    // Codes without a box are kept as the record had them, so a save writes them back unchanged.
    for (const QString &code : UserEditorHeldCodes())
        m_heldCodes[code] = v.codes.value(code);
    // A language that is not in the list leaves the previous selection in place.
    const int lang = ComboBox_EinstNutzerLanguage->findText(v.language, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (lang >= 0)
        ComboBox_EinstNutzerLanguage->setCurrentIndex(lang);
}

void TPage_EinstUser::Button_EinstDelClick()
{
    const int row = GetListBoxIndex(ListBox_EinstUser);
    if (row < 0 || !MainSettings)
        return;
    const QString name = ListBox_EinstUser->item(row)->text();
    // Refuses deleting the logged-in user and the last user holding "Konf. User"; each refusal
    // warns and stops.
    switch (UserDeleteRefusal(*MainSettings, name, UserName)) {
    case TUserDeleteRefusal::LoggedIn:
        Prompter().Message(
            AdminTranslate(QStringLiteral("Der angemeldete Nutzer kann nicht gelöscht werden.")), TPrompter::Warning);
        return;
    case TUserDeleteRefusal::LastUserAdmin:
        Prompter().Message(AdminTranslate(QStringLiteral(
                               "Der letzte Nutzer mit dem Recht \"Konf. User\" kann nicht gelöscht werden.")),
            TPrompter::Warning);
        return;
    case TUserDeleteRefusal::None:
        break;
    }
    const QString question = AdminTranslate(QStringLiteral("Nutzer")) + QStringLiteral(" %1 ").arg(name)
        + AdminTranslate(QStringLiteral("wirklich löschen?"));
    // Only an explicit Yes deletes.
    if (Prompter().Question(question, TPrompter::YesNo) != TPrompter::AnswerYes)
        return;
    // After deleting, the refill selects and shows the first user.
    MainSettings->DeleteKey(UserSection, name);
    fillUserList();
}

void TPage_EinstUser::Button_EinstSavClick()
{
    if (!MainSettings)
        return;
    // Both lists are checked first; a failure stops before the name check.
    if (!IsNumberListText(Edit_EinstUserTarife->text()) || !IsNumberListText(Edit_EinstUserStatistik->text())) {
        Prompter().Message(AdminTranslate(QStringLiteral(
                               "Tarife und Statistiken bitte nur als Zahlen mit Kommas (und Leerzeichen) angeben.")),
            TPrompter::Warning);
        return;
    }
    // Starts from the held codes and then overwrites them with the boxes, so codes without a box
    // survive the save.
    QMap<QString, bool> codes = m_heldCodes;
    for (auto it = CodeBoxes.cbegin(); it != CodeBoxes.cend(); ++it)
        codes[it.key()] = it.value()->isChecked();
    const QString field1 = BuildRightsField(codes, Edit_EinstUserTarife->text(), Edit_EinstUserStatistik->text());

    const QString name = Edit_EinstUserName->text();
    // Longer names than DbWidth::IniKey are refused with the limit in the message.
    if (name.size() > DbWidth::IniKey) {
        Prompter().Message(AdminTranslate(QStringLiteral("Der Benutzername darf höchstens %1 Zeichen lang sein."))
                               .arg(DbWidth::IniKey),
            TPrompter::Warning);
        return;
    }
    // An empty name skips the save itself, yet the list is refilled, the own rights re-read and
    // the restart message shown.
    if (!name.isEmpty()) {
        TUserEdit edit;
        edit.name = name;
        edit.typedPassword = Edit_EinstUserPasswort->text();
        edit.codes = codes;
        edit.tariffs = Edit_EinstUserTarife->text();
        edit.statistics = Edit_EinstUserStatistik->text();
        edit.language = ComboBox_EinstNutzerLanguage->currentText();
        // Only the user shown is merged with what other workstations stored since.
        if (m_shownValue && SettingsNameFolded(m_shownName) == SettingsNameFolded(name))
            edit.shownValue = m_shownValue;
        // Without the data module a null pointer is passed instead of a database.
        const QSqlDatabase db = DataModule_Hosp_Arvelo ? DataModule_Hosp_Arvelo->Database() : QSqlDatabase();
        // Only Saved goes on; the other two outcomes warn and stop before the list is refilled.
        switch (SaveUserRecord(*MainSettings, DataModule_Hosp_Arvelo ? &db : nullptr, edit)) {
        case TUserSaveResult::Saved:
            break;
        case TUserSaveResult::LastUserAdmin:
            Prompter().Message(AdminTranslate(QStringLiteral("Der letzte Nutzer mit dem Recht \"Konf. User\" kann "
                                                             "dieses Recht nicht abgeben.")),
                TPrompter::Warning);
            return;
        case TUserSaveResult::Failed:
            Prompter().Message(
                AdminTranslate(QStringLiteral("Der Nutzer konnte nicht gespeichert werden!")), TPrompter::Error);
            return;
        }
    }
    // The refill selects the first user, not necessarily the one just saved.
    fillUserList();

    const QString own = MainSettings->ReadString(UserSection, UserName, QString());
    // The own rights are rebuilt from the stored record, wrapped in a leading and a trailing
    // comma.
    UserRights = QLatin1Char(',') + GetToken(own, 1, QStringLiteral(";")) + QLatin1Char(',');
    emit OwnRightsChanged();
    Prompter().Message(
        AdminTranslate(QStringLiteral("Bitte starten sie das Programm nach Abschluß aller Änderungen neu!")));
    // Emitted after the message, so the pages are redispatched once the user has dismissed it.
    emit DispatchRequested();
}

bool TPage_EinstUser::eventFilter(QObject *watched, QEvent *event)
{
    // The Delete key in the list acts as the delete button and the event is consumed; every other
    // key is handled as usual.
    if (watched == ListBox_EinstUser && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        Button_EinstDelClick();
        return true;
    }
    return TAdminPage::eventFilter(watched, event);
}
