#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

// Keys and values of one section, in the order they are written.
using IniValues = QList<QPair<QString, QString>>;

// The INI-shaped settings interface shared by the settings table (TMyDBIniFile) and INI
// files on disk (TMyIniFile). Sections and keys match case-insensitively. Reads never
// fail: they give the default. Writes report whether they took effect.
class TCustomIniStore
{
public:
    virtual ~TCustomIniStore() = default;

    virtual QString ReadString(const QString &section, const QString &key, const QString &def) const = 0;
    virtual bool WriteString(const QString &section, const QString &key, const QString &value) = 0;
    virtual bool DeleteKey(const QString &section, const QString &key) = 0;
    virtual bool EraseSection(const QString &section) = 0;
    // Runs writes (calls of this store's write operations) as one save of many keys: an INI
    // file is read once and written and synced once, with every change or none; the settings
    // table takes them in one transaction, run again when another program's concurrent update
    // of the same keys conflicted. False when writes gave false or the save failed; nothing of
    // it is saved then. Calls inside writes join the running save.
    virtual bool SaveAll(const std::function<bool()> &writes) { return writes(); }
    // Several keys of one section, as one save. The database store prepares its statements once
    // for all of them, so that many keys cost little more than plain inserts.
    virtual bool WriteStrings(const QString &section, const IniValues &values)
    {
        return SaveAll([&] {
            bool ok = true;
            for (const auto &kv : values)
                ok = WriteString(section, kv.first, kv.second) && ok;
            return ok;
        });
    }
    virtual bool DeleteKeys(const QString &section, const QStringList &keys)
    {
        return SaveAll([&] {
            bool ok = true;
            for (const QString &key : keys)
                ok = DeleteKey(section, key) && ok;
            return ok;
        });
    }
    // On failure the list keeps what it held.
    virtual void ReadSections(QStringList &list) const = 0;
    virtual void ReadSection(const QString &section, QStringList &list) const = 0;

    // The integer of the value, or def when there is none or it is not a whole number.
    int ReadInteger(const QString &section, const QString &key, int def) const
    {
        bool ok = false;
        const int v = ReadString(section, key, QString()).trimmed().toInt(&ok);
        return ok ? v : def;
    }
    // Flags are true exactly when their value is "1".
    bool ReadBool(const QString &section, const QString &key, bool def) const
    {
        const QString v = ReadString(section, key, QString());
        return v.isNull() ? def : v == QLatin1String("1");
    }
    bool WriteInteger(const QString &section, const QString &key, int value)
    {
        return WriteString(section, key, QString::number(value));
    }
    bool WriteBool(const QString &section, const QString &key, bool value)
    {
        return WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
    }
};
