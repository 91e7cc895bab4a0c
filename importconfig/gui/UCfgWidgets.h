#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>

// A captioned group of radio buttons with one chosen item, as the configurator's settings
// choices need: ItemIndex -1 means none chosen. Changed fires on every change of the
// index, from the user or from code, so that the rules bound to it always run.
class TRadioGroup : public QGroupBox
{
    Q_OBJECT
public:
    TRadioGroup(const QString &name, const QString &caption, const QStringList &items, QWidget *parent = nullptr,
        int columns = 1);

    int ItemIndex() const { return m_group.checkedId(); }
    // Indices outside the items choose none.
    void SetItemIndex(int index);
    int Count() const { return int(m_group.buttons().size()); }
    QString ItemText(int index) const;
    QAbstractButton *Button(int index) const { return m_group.button(index); }

signals:
    void Changed(int index);

private:
    QButtonGroup m_group;
};

// An edit with its caption label above it, both shown and hidden together. The label's
// objectName is the edit's name + "Label".
class TLabeledEdit : public QLineEdit
{
    Q_OBJECT
public:
    TLabeledEdit(const QString &name, const QString &caption, QWidget *parent = nullptr);

    QLabel *EditLabel() const { return m_label; }
    // A widget holding label and edit, for layouts.
    QWidget *Box() const { return m_box; }
    void SetShown(bool shown);

private:
    QLabel *m_label;
    QWidget *m_box;
};

// Reports double-clicks and released mouse buttons of the widgets it watches.
class TClickWatcher : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    void WatchDoubleClick(QWidget *w);
    void WatchMouseUp(QWidget *w);

signals:
    void DoubleClicked(QWidget *w);
    void MouseUp(QWidget *w);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QObject *> m_dbl, m_up;
};
