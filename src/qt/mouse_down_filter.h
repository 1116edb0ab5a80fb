#pragma once
// Turns a mouse press on a widget into the MouseDown event of its control: the button code
// (1 left, 2 right, 4 middle), the shift state (1 Shift, 2 Ctrl, 4 Alt) and the place in twips.
// The press goes on to the widget afterwards, as it would without the filter.

#include <QEvent>
#include <QMouseEvent>
#include <QObject>

#include <cstdint>
#include <functional>

namespace tarvel::qt {

class MouseDownFilter final : public QObject {
public:
    using Handler = std::function<void(std::int16_t button, std::int16_t shift, float x, float y)>;

    MouseDownFilter(double twips_per_pixel, Handler handler, QObject* parent)
        : QObject(parent), twips_per_pixel_(twips_per_pixel), handler_(std::move(handler)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress) {
            const auto* press = static_cast<QMouseEvent*>(event);
            handler_(ButtonCode(press->button()), ShiftCode(press->modifiers()),
                     static_cast<float>(press->position().x() * twips_per_pixel_),
                     static_cast<float>(press->position().y() * twips_per_pixel_));
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static std::int16_t ButtonCode(Qt::MouseButton button) {
        switch (button) {
        case Qt::LeftButton:
            return 1;
        case Qt::RightButton:
            return 2;
        case Qt::MiddleButton:
            return 4;
        default:
            return 0;
        }
    }

    static std::int16_t ShiftCode(Qt::KeyboardModifiers modifiers) {
        return static_cast<std::int16_t>((modifiers.testFlag(Qt::ShiftModifier) ? 1 : 0) |
                                         (modifiers.testFlag(Qt::ControlModifier) ? 2 : 0) |
                                         (modifiers.testFlag(Qt::AltModifier) ? 4 : 0));
    }

    double twips_per_pixel_;
    Handler handler_;
};

} // namespace tarvel::qt
