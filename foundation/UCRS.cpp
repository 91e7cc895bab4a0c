#include "UCRS.h"

#include "UCfg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// A file or folder that only root or this program's user may change.
bool safeEntry(const QString &path, bool folder, QString *why)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        *why = QStringLiteral("%1 fehlt").arg(path);
        return false;
    }
    if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) {
        *why
            = QStringLiteral("%1 ist kein%2").arg(path, folder ? QStringLiteral(" Ordner") : QStringLiteral("e Datei"));
        return false;
    }
    if (st.st_uid != 0 && st.st_uid != ::geteuid()) {
        *why = QStringLiteral("%1 gehört dem Benutzer %2").arg(path).arg(st.st_uid);
        return false;
    }
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        *why = QStringLiteral("%1 ist für andere Benutzer beschreibbar").arg(path);
        return false;
    }
    return true;
}

// Resolves path as the loader will, link by link. Folders gets every folder in which a link of
// the way stands, and the folder of the file reached; false with why when a link cannot be read
// or the way is too long.
bool resolveWay(const QString &path, QString *real, QStringList *folders, QString *why)
{
    QStringList todo = QDir::cleanPath(QFileInfo(path).absoluteFilePath()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current = QStringLiteral("/");
    int links = 0;
    while (!todo.isEmpty()) {
        const QString part = todo.takeFirst();
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            current = QFileInfo(current).path();
            continue;
        }
        const QString next = current == QLatin1String("/") ? current + part : current + QLatin1Char('/') + part;
        struct stat st;
        if (::lstat(QFile::encodeName(next).constData(), &st) != 0) {
            *why = QStringLiteral("%1 fehlt").arg(path);
            return false;
        }
        if (!S_ISLNK(st.st_mode)) {
            current = next;
            continue;
        }
        // Whoever may change this folder may swap the link, and with it the code run.
        if (!folders->contains(current))
            folders->append(current);
        QByteArray buf(4096, '\0');
        const ssize_t n = ::readlink(QFile::encodeName(next).constData(), buf.data(), size_t(buf.size()));
        if (n <= 0 || n >= buf.size() || ++links > 40) {
            *why = QStringLiteral("%1: Verknüpfung nicht auflösbar").arg(next);
            return false;
        }
        const QString to = QFile::decodeName(buf.left(n));
        todo = to.split(QLatin1Char('/'), Qt::SkipEmptyParts) + todo;
        if (to.startsWith(QLatin1Char('/')))
            current = QStringLiteral("/");
    }
    *real = current;
    const QString folder = QFileInfo(current).path();
    if (!folders->contains(folder))
        folders->append(folder);
    return true;
}
} // namespace

bool TCRS::IsTrustedFile(const QString &path, QString *why)
{
    QString reason;
    // A link is followed to its file: every folder a link of the way stands in, and the folder of
    // that file, must be safe, since whoever may change one of them could swap the code the
    // program runs. A folder on the way that is a link is followed in the same way.
    QString real;
    QStringList folders;
    bool ok = resolveWay(path, &real, &folders, &reason);
    for (const QString &folder : std::as_const(folders))
        ok = ok && safeEntry(folder, true, &reason);
    ok = ok && safeEntry(real, false, &reason);
    if (!ok && why)
        *why = reason;
    return ok;
}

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
    QString unsafe;
    if (!IsTrustedFile(dir + fileName, &unsafe))
        return fail(QStringLiteral("Kartenleser %1 nicht geladen: %2").arg(fileName, unsafe));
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
    const QStringList names = QDir(programDir)
                                  .entryList({ QStringLiteral("crs_*.so") },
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
    QString lastError;
    auto attempt = [&](int number) {
        QString error;
        std::unique_ptr<TCRS> crs = TCRS::Create(cardReader, number, programDir, &error);
        // A refused plug-in is named once in the daily log, not once per attempt.
        if (!crs && !error.isEmpty() && error != lastError)
            WriteLog(NowText() + QLatin1Char(' ') + error);
        lastError = error;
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
