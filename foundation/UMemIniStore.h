#pragma once

#include "UIniStore.h"

#include <QList>
#include <QString>
#include <QStringList>

// Settings held in memory only: what a save would write, to be compared or read back without
// touching a file or the settings table. Keeps sections and keys in the order first written;
// names match case-insensitively, as in the real stores.
class TMemIniStore : public TCustomIniStore
{
public:
    struct Row
    {
        QString section, key, value;
    };

    QString ReadString(const QString &section, const QString &key, const QString &def) const override;
    bool WriteString(const QString &section, const QString &key, const QString &value) override;
    bool DeleteKey(const QString &section, const QString &key) override;
    bool EraseSection(const QString &section) override;
    void ReadSections(QStringList &list) const override;
    void ReadSection(const QString &section, QStringList &list) const override;

    const QList<Row> &rows() const { return m_rows; }

private:
    int find(const QString &section, const QString &key) const;

    QList<Row> m_rows;
};
