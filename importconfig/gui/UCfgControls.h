#pragma once

// Small builders the configurator's pages share: each control gets the object name the tests
// and the translation table find it by.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace CfgControls {

template <typename W> W *named(W *w, const QString &name)
{
    w->setObjectName(name);
    return w;
}

inline QLabel *label(const QString &text, const QString &name, QWidget *parent)
{
    return named(new QLabel(text, parent), name);
}

inline QCheckBox *check(const QString &text, const QString &name, QWidget *parent)
{
    return named(new QCheckBox(text, parent), name);
}

inline QLineEdit *edit(const QString &name, QWidget *parent)
{
    return named(new QLineEdit(parent), name);
}

inline QPushButton *button(const QString &text, const QString &name, QWidget *parent)
{
    return named(new QPushButton(text, parent), name);
}

inline void showWithLabel(QWidget *w, QLabel *l, bool shown)
{
    w->setVisible(shown);
    if (l)
        l->setVisible(shown);
}

// A page's contents scroll when the window is smaller than they need; the window still asks
// for the room they need.
class TPageScrollArea : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override
    {
        const QSize content = widget() ? widget()->sizeHint() : QSize();
        return content + QSize(2 * frameWidth() + verticalScrollBar()->sizeHint().width(), 2 * frameWidth());
    }
};

// The widget that holds the page's controls, inside a scroll area that fills the page.
inline QWidget *scrolledContent(QWidget *page)
{
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *area = new TPageScrollArea(page);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    auto *content = new QWidget;
    area->setWidget(content);
    outer->addWidget(area);
    return content;
}

} // namespace CfgControls
