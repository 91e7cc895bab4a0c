/*
 * Provides widget helpers for the configurator pages: a captioned radio group chosen by index, a
 * line edit that owns a box holding its caption label, and an event filter. The filter turns
 * double clicks and mouse releases of registered widgets into signals, and it delivers releases
 * later through the event queue.
 */
#include "UCfgWidgets.h"

#include <QEvent>
#include <QGridLayout>
#include <QRadioButton>
#include <QVBoxLayout>

TRadioGroup::TRadioGroup(
    const QString &name, const QString &caption, const QStringList &items, QWidget *parent, int columns)
    : QGroupBox(caption, parent)
{
    setObjectName(name);
    auto *grid = new QGridLayout(this);
    // Buttons fill each column downwards. With 4 items and 2 columns, rows = (4 + 1) / 2 = 2, so
    // items 0 and 1 go in column 0 and items 2 and 3 in column 1.
    const int rows = (int(items.size()) + columns - 1) / qMax(1, columns);
    for (int i = 0; i < items.size(); ++i) {
        auto *b = new QRadioButton(items.at(i), this);
        b->setObjectName(name + QStringLiteral("_") + QString::number(i));
        m_group.addButton(b, i);
        grid->addWidget(b, i % qMax(1, rows), i / qMax(1, rows));
    }
    connect(&m_group, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        // Only the button that becomes checked reports, so one switch emits once instead of twice.
        if (on)
            emit Changed(id);
    });
}

void TRadioGroup::SetItemIndex(int index)
{
    if (index == ItemIndex())
        return;
    if (index < 0 || index >= Count()) {
        // A button group that is exclusive cannot uncheck its checked button itself.
        m_group.setExclusive(false);
        if (QAbstractButton *b = m_group.checkedButton())
            b->setChecked(false);
        m_group.setExclusive(true);
        emit Changed(-1);
        return;
    }
    m_group.button(index)->setChecked(true);
}

QString TRadioGroup::ItemText(int index) const
{
    QAbstractButton *b = m_group.button(index);
    return b ? b->text() : QString();
}

TLabeledEdit::TLabeledEdit(const QString &name, const QString &caption, QWidget *parent)
    : QLineEdit(nullptr)
{
    m_box = new QWidget(parent);
    auto *lay = new QVBoxLayout(m_box);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(1);
    m_label = new QLabel(caption, m_box);
    m_label->setObjectName(name + QStringLiteral("Label"));
    m_label->setBuddy(this);
    // The edit's parent is the box, which parent owns, so both live exactly as long as the box.
    setParent(m_box);
    setObjectName(name);
    lay->addWidget(m_label);
    lay->addWidget(this);
}

void TLabeledEdit::SetShown(bool shown)
{
    m_box->setVisible(shown);
    setVisible(shown);
    m_label->setVisible(shown);
}

void TClickWatcher::WatchDoubleClick(QWidget *w)
{
    m_dbl << w;
    w->installEventFilter(this);
}

void TClickWatcher::WatchMouseUp(QWidget *w)
{
    m_up << w;
    w->installEventFilter(this);
}

bool TClickWatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick && m_dbl.contains(watched)) {
        emit DoubleClicked(static_cast<QWidget *>(watched));
        // The double click is consumed and so never reaches the widget. A release passes through.
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && m_up.contains(watched)) {
        // The edit must finish its own selection first.
        QObject *w = watched;
        QMetaObject::invokeMethod(
            this, [this, w] { emit MouseUp(static_cast<QWidget *>(w)); }, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}
