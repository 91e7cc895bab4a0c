/*
 * Shows the document's five layout flags as check boxes; any click writes all five back at once.
 */
#include "UDesigner.h"
#include "UDesignerLink.h"
#include "UDesignerPages.h"
#include "UDesignerTools.h"

#include <QCheckBox>
#include <QFormLayout>

TPageLayoutPage::TPageLayoutPage(TForm2 &window)
    : TDesignerPage(window, QStringLiteral("GroupBox_Seitenlayout"), QStringLiteral(" Seitenlayout "))
{
    const std::array<std::pair<const char *, QString>, 5> flagBoxes { {
        { "CheckBox_Seitenuebertrag", QStringLiteral("Seiten-Übertrag aufführen (keine Vorschau)") },
        { "CheckBox_ArtikelgruppenUeberschriften", QStringLiteral("Artikelgruppen-Überschriften (keine Vorschau)") },
        { "CheckBox_StandortNeueSeite", QStringLiteral("Standort auf neuer Seite (keine Vorschau)") },
        { "CheckBox_Standortunterteilung", QStringLiteral("Standortunterteilung") },
        { "CheckBox_Kundenanschrift", QStringLiteral("Kundenanschrift") },
    } };
    // Shown in the order of the captions list, from the customer address down.
    for (int i = 4; i >= 0; --i) {
        // Index i still matches flag i; only the rows come out reversed, so the box of index 4 is
        // the top row.
        m_layoutBoxes[i] = new QCheckBox(flagBoxes[i].second, this);
        m_layoutBoxes[i]->setObjectName(QString::fromLatin1(flagBoxes[i].first));
        m_form->addRow(m_layoutBoxes[i]);
        // clicked fires only on user action, not on the setChecked calls in Fill, so filling
        // writes nothing back.
        connect(m_layoutBoxes[i], &QCheckBox::clicked, this, &TPageLayoutPage::ApplyPageSetup);
    }
}

void TPageLayoutPage::Fill(TDesigner &d, const QString &)
{
    const auto flags = d.GetLayoutFlags();
    // A flag counts as set when it holds any nonzero value.
    for (int i = 0; i < 5; ++i)
        m_layoutBoxes[i]->setChecked(flags[i] != 0);
}

void TPageLayoutPage::ApplyPageSetup()
{
    if (!Designer)
        return;
    std::array<quint8, 5> flags {};
    for (int i = 0; i < 5; ++i)
        flags[i] = m_layoutBoxes[i]->isChecked() ? 1 : 0;
    // Each flag goes to the document as 1 or 0.
    Designer->SetLayoutFlags(flags);
    m_window.RedrawCanvas();
    m_window.MarkModified();
}
