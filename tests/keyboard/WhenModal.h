#pragma once
// Drives a modal dialog from inside its own event loop: Act runs on the
// dialog of type Form as soon as it is the active modal widget. Should Act
// leave it open, the test fails and the dialog is rejected, so that a
// failing test never hangs.

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

template <typename Form> void WhenModal(std::function<void(Form&)> Act) {
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [Act = std::move(Act), poll] {
        auto* form = qobject_cast<Form*>(QApplication::activeModalWidget());
        if (form == nullptr) {
            QTimer::singleShot(10, *poll);
            return;
        }
        Act(*form);
        if (form->isVisible()) {
            ADD_FAILURE() << "the dialog stayed open";
            form->reject();
        }
        *poll = nullptr;
    };
    QTimer::singleShot(0, *poll);
}
