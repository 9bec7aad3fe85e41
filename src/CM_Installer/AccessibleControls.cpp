/*
 * Presents clickable panels and labels to assistive technology as push buttons. A factory
 * registered with Qt is asked by class name and returns the button interface for the two control
 * classes, or null to leave an object to others. A press from the reader is queued to the
 * control's Activate, which emits the same signal as a mouse click.
 */
#include "AccessibleControls.h"

#include "ClickableControls.h"

#include <QAccessibleWidget>
#include <mutex>

namespace {

// A panel or label that clicks: a button to assistive technology.
class ClickableAccessible : public QAccessibleWidget {
public:
    explicit ClickableAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Button) {}

    // A name set on the widget wins; the visible title or text only fills in for an empty one.
    QString text(QAccessible::Text t) const override {
        const QString given = QAccessibleWidget::text(t);
        if (t != QAccessible::Name || !given.isEmpty())
            return given;
        if (const auto* box = qobject_cast<const QGroupBox*>(widget()))
            return box->title().simplified();
        if (const auto* label = qobject_cast<const QLabel*>(widget()))
            return label->text().simplified();
        return given;
    }

    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        if (action != pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        // Later, as a button's press is: the click may open a modal box, and
        // the reader waits for the answer to its request meanwhile.
        QWidget* target = widget();
        // Activate checks the enabled state when the queued call runs, so a control disabled
        // meanwhile stays silent.
        if (auto* box = qobject_cast<ClickableGroupBox*>(target))
            QMetaObject::invokeMethod(box, &ClickableGroupBox::Activate, Qt::QueuedConnection);
        else if (auto* label = qobject_cast<ClickableLabel*>(target))
            QMetaObject::invokeMethod(label, &ClickableLabel::Activate, Qt::QueuedConnection);
    }

    QStringList keyBindingsForAction(const QString& action) const override {
        // Only the panel handles Space; the label has no key of its own.
        if (action == pressAction() && qobject_cast<const ClickableGroupBox*>(widget()))
            return {QStringLiteral("Space")};
        return QAccessibleWidget::keyBindingsForAction(action);
    }
};

QAccessibleInterface* ClickableFactory(const QString& className, QObject* object) {
    if ((className == QLatin1String("ClickableGroupBox") ||
         className == QLatin1String("ClickableLabel")) &&
        object && object->isWidgetType())
        return new ClickableAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

void InstallAccessibleControls() {
    static std::once_flag installed;
    // The constructors of both controls call this too, so repeated calls must do nothing.
    std::call_once(installed, [] { QAccessible::installFactory(ClickableFactory); });
}
