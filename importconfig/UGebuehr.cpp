#include "UGebuehr.h"

#include "UIniStore.h"

bool MultiPbxOn = false;
bool NstToIp = false;

void TGebSatzDefault::Clear() {}

QString TGebSatzDefault::ControlNameToChar(const QString &text)
{
    return text;
}

void TGebSatzDefault::Load(const TCustomIniStore &, TGebStore, const QString &) {}

bool TGebSatzDefault::Save(TCustomIniStore &, TGebStore, const QString &)
{
    return false;
}

QString TGebSatzDefault::SectionName(const QString &base, TGebStore kind, const QString &module)
{
    return kind == TGebStore::Database ? base + module : base;
}

TPosLen *TSetGS::Zusatz(int n)
{
    return const_cast<TPosLen *>(static_cast<const TSetGS *>(this)->Zusatz(n));
}

const TPosLen *TSetGS::Zusatz(int n) const
{
    switch (n) {
    case 1: return &Zusatz1;
    case 2: return &Zusatz2;
    case 3: return &Zusatz3;
    case 4: return &Zusatz4;
    case 5: return &Zusatz5;
    case 6: return &Zusatz6;
    case 7: return &Zusatz7;
    case 8: return &Zusatz8;
    case 9: return &Zusatz9;
    default: return nullptr;
    }
}

int TSetGS::CalcTimeMode() const
{
    if (Dauer.Pos == -1)
        return 1;
    if (EndeDatum.Pos == -1)
        return 2;
    if (StartDatum.Pos == -1)
        return 3;
    return 0;
}

QString TSetGS::SectionName(TGebStore kind) const
{
    return TGebSatzDefault::SectionName(QStringLiteral("Gebuehr") + QString::number(DirectionNumber), kind, Module);
}

void TSetGS::Load(const TCustomIniStore &, TGebStore) {}

bool TSetGS::Save(TCustomIniStore &, TGebStore, bool)
{
    return false;
}
