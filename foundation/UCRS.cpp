#include "UCRS.h"

#include <QDir>
#include <QRegularExpression>

std::unique_ptr<TCRS> TCRS::Create(const QString &fileName, int workstation, const QString &programDir, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return std::unique_ptr<TCRS>();
    };
    if (!IsAcceptableName(fileName))
        return fail(QStringLiteral("Ungültiger Name des Kartenlesers: ") + fileName);
    std::unique_ptr<TCRS> crs(new TCRS);
    QString dir = programDir;
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    crs->m_library.setFileName(dir + fileName);
    if (!crs->m_library.load())
        return fail(crs->m_library.errorString());
    const auto init = reinterpret_cast<CRS_Init_t>(crs->m_library.resolve("Init"));
    crs->m_deInit = reinterpret_cast<CRS_DeInit_t>(crs->m_library.resolve("DeInit"));
    crs->m_changeReaderStatus
        = reinterpret_cast<CRS_ChangeReaderStatus_t>(crs->m_library.resolve("ChangeReaderStatus"));
    const auto getFunctions = reinterpret_cast<CRS_GetFunctions_t>(crs->m_library.resolve("GetFunctions"));
    if (!init) {
        crs->m_deInit = nullptr; // never initialised, nothing to take down
        return fail(QStringLiteral("Init fehlt in ") + fileName);
    }
    // Plug-ins answer Init and ChangeReaderStatus in ways of their own; only a call that cannot be made is a
    // failure.
    init(workstation);
    if (getFunctions) {
        if (const char *text = getFunctions()) {
            for (int i = 0; i < 16 && text[i]; ++i)
                crs->m_capabilities.setBit(i, text[i] == '1');
        }
    }
    return crs;
}

TCRS::~TCRS()
{
    if (m_deInit)
        m_deInit();
    if (m_library.isLoaded())
        m_library.unload();
}

bool TCRS::SetReaderStatus(int status)
{
    if (m_changeReaderStatus)
        m_changeReaderStatus(status);
    return true;
}

bool TCRS::IsAcceptableName(const QString &fileName)
{
    static const QRegularExpression pattern(QStringLiteral("^crs_[^/\\\\]*\\.so$"));
    return pattern.match(fileName).hasMatch() && !fileName.contains(QLatin1String(".."));
}

QString ListCardReaderDlls(const QString &programDir)
{
    // Case-sensitive like the loader: a listed name must be one the start-up will load.
    const QStringList names = QDir(programDir).entryList({ QStringLiteral("crs_*.so") },
        QDir::Files | QDir::Hidden | QDir::System | QDir::CaseSensitive, QDir::Name);
    return names.join(QStringLiteral("\r\n"));
}

std::unique_ptr<TCRS> StartCardReader(
    const QString &cardReader, const QString &workstation, const QString &programDir, bool *notFound)
{
    if (notFound)
        *notFound = false;
    if (!cardReader.startsWith(QLatin1String("crs")))
        return {};
    auto attempt = [&](int number) {
        std::unique_ptr<TCRS> crs = TCRS::Create(cardReader, number, programDir);
        if (crs && !crs->SetReaderStatus(1))
            crs.reset(); // released before any retry
        return crs;
    };
    bool isNumber = false;
    const int number = workstation.trimmed().toInt(&isNumber);
    std::unique_ptr<TCRS> crs;
    if (isNumber)
        crs = attempt(number);
    if (!crs)
        crs = attempt(0);
    if (!crs && notFound)
        *notFound = true;
    return crs;
}

void StopCardReader(std::unique_ptr<TCRS> &reader)
{
    if (!reader)
        return;
    reader->SetReaderStatus(0);
    reader.reset();
}
