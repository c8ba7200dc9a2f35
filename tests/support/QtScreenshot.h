#pragma once
// Pictures of windows as the X server shows them, kept as test artefacts
// (under $KEYMOX_TEST_DIR/artifacts) for a person to look at.

#include <QImage>
#include <QString>

class QWidget;

// Shows the window at the screen's top left corner, away from the pointer
// (which Xvfb puts in the middle of the screen), and waits until it is active.
bool ShowActiveAtTopLeft(QWidget& window);

// The window as the screen shows it, once that matches the window's own
// drawing (its first frames may still be on their way); Same tells whether
// the two came to match within timeoutMs.
struct ScreenPicture {
    QImage Shown;
    bool Same = false;
};
ScreenPicture GrabFromScreen(QWidget& window, int timeoutMs = 10000);

// Saves the picture as artifacts/fileName of the test run; false when the
// test folder is not known or the file cannot be written.
bool SaveArtifact(const QImage& picture, const QString& fileName);
