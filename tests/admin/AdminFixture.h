#pragma once

#include "FreshDatabase.h"
#include "MyDBIniFil.h"
#include "UConfigLoader.h"
#include "UDB_Arvelo.h"
#include "UMandant.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// A fresh database behind the program-wide globals the administration pages use (database
// module, MainSettings, UserRights), with the working directory in a temporary folder so
// that the logs stay there.
class AdminFixture
{
public:
    AdminFixture()
    {
        m_oldCwd = QDir::currentPath();
        QDir::setCurrent(m_work.path());
        QString why;
        m_ok = m_fdb.isValid() && m_fdb.connect(m_dm, &why);
        m_error = m_fdb.isValid() ? why : m_fdb.error();
        DataModule_Hosp_Arvelo = &m_dm;
        m_settings = std::make_unique<TMyDBIniFile>(m_dm.Database(), QStringLiteral("hospital.ini"));
        MainSettings = m_settings.get();
    }
    ~AdminFixture()
    {
        MainSettings = nullptr;
        DataModule_Hosp_Arvelo = nullptr;
        m_settings.reset();
        m_dm.CloseDatabase();
        QDir::setCurrent(m_oldCwd);
    }

    // Empties the tables the pages write, between the cases of one test program (a fresh
    // database per case would cost seconds each).
    void reset()
    {
        for (const char *table : { "NST", "TARIF", "INICONFIG" })
            exec(QStringLiteral("DELETE FROM ") + QLatin1String(table));
        QFile::remove(m_work.path() + QStringLiteral("/Log/aSQLError.Err"));
    }

    bool ok() const { return m_ok; }
    QString error() const { return m_error; }
    TDataModule_Hosp_Arvelo &dm() { return m_dm; }
    TMyDBIniFile &settings() { return *m_settings; }
    QString workDir() const { return m_work.path(); }

    // Column 0 of every row of a select.
    QStringList rows(const QString &sql, const SqlParams &params = {})
    {
        QStringList l;
        m_dm.QueryToStrings(l, sql, params);
        return l;
    }
    // "key=value" of the rows of one section, ordered by key.
    QStringList section(const QString &name)
    {
        return rows(QStringLiteral("SELECT AKEY || '=' || COALESCE(AVALUE, '<null>') FROM INICONFIG "
                                   "WHERE UPPER(ATOPIC) = UPPER(CAST(? AS VARCHAR(200))) ORDER BY UPPER(AKEY)"),
            { name });
    }
    void exec(const QString &sql, const SqlParams &params = {})
    {
        QString why;
        QVERIFY2(m_dm.ExecSQL(sql, params, &why), qPrintable(why));
    }
    QByteArray sqlErrors() const
    {
        QFile f(m_work.path() + QStringLiteral("/Log/aSQLError.Err"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    QTemporaryDir m_work;
    QString m_oldCwd;
    FreshDatabase m_fdb;
    TDataModule_Hosp_Arvelo m_dm { QStringLiteral("adminfixture") };
    std::unique_ptr<TMyDBIniFile> m_settings;
    bool m_ok = false;
    QString m_error;
};
