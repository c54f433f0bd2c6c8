#pragma once
// Checks of a form as laid out on the screen, for any language: texts that are cut off, controls
// outside the form, and controls that a layout had to squeeze on top of one another (a longer
// translation asks for more room than the form has).

#include <QAbstractButton>
#include <QLabel>
#include <QLayout>
#include <QString>
#include <QWidget>
#include <gtest/gtest.h>

namespace testsupport {

// Whether w is one of the widgets that layout (or a layout nested in it) places.
inline bool LaysOut(const QLayout* layout, const QWidget* w)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == w)
            return true;
        if (const QLayout* inner = item->layout(); inner && LaysOut(inner, w))
            return true;
    }
    return false;
}

// Every visible label (one line) is at least as wide as its text needs, every button wider than
// its text, and each lies inside the form.
inline void ExpectTextsFit(QWidget* form, const QString& lang)
{
    for (QWidget* w : form->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(form))
            continue;
        const auto* label = qobject_cast<QLabel*>(w);
        const auto* button = qobject_cast<QAbstractButton*>(w);
        int needs = 0;
        if (label && !label->text().isEmpty() && !label->wordWrap())
            needs = label->sizeHint().width();
        else if (button && !button->text().isEmpty())
            needs = button->fontMetrics().horizontalAdvance(QString(button->text()).remove(u'&')) + 4;
        else
            continue;
        EXPECT_GE(w->width(), needs)
            << lang.toStdString() << ": " << w->objectName().toStdString() << " cuts its text";
        const QRect inForm(w->mapTo(form, QPoint(0, 0)), w->size());
        EXPECT_TRUE(form->rect().contains(inForm))
            << lang.toStdString() << ": " << w->objectName().toStdString() << " lies outside";
    }
}

// No two visible controls that one layout places overlap. Controls placed by hand (pictures
// with captions on them) are not a layout's and may.
inline void ExpectNoOverlaps(QWidget* form, const QString& lang)
{
    QList<QWidget*> parents = form->findChildren<QWidget*>();
    parents.prepend(form);
    for (QWidget* parent : parents) {
        const QLayout* layout = parent->layout();
        if (!layout || (parent != form && !parent->isVisibleTo(form)))
            continue;
        QList<QWidget*> placed;
        for (QWidget* w : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!w->isWindow() && w->isVisibleTo(form) && !w->objectName().isEmpty() && LaysOut(layout, w))
                placed << w;
        }
        for (qsizetype i = 0; i < placed.size(); ++i) {
            for (qsizetype j = i + 1; j < placed.size(); ++j) {
                EXPECT_FALSE(placed[i]->geometry().intersects(placed[j]->geometry()))
                    << lang.toStdString() << ": " << placed[i]->objectName().toStdString() << " and "
                    << placed[j]->objectName().toStdString() << " overlap";
            }
        }
    }
}

inline void ExpectLaidOut(QWidget* form, const QString& lang)
{
    ExpectTextsFit(form, lang);
    ExpectNoOverlaps(form, lang);
}

}  // namespace testsupport
