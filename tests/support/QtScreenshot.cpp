/*
 * Shows a window, grabs it from the screen until the grab equals the window's own rendering, and
 * saves images under the test folder's artifacts directory.
 */
#include "tests/support/QtScreenshot.h"

#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <cstdlib>

bool ShowActiveAtTopLeft(QWidget& window) {
    window.move(0, 0);
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

ScreenPicture GrabFromScreen(QWidget& window, int timeoutMs) {
    // Both images are converted to RGB32 so that the comparison looks at pixels, not at pixel
    // formats.
    const QImage drawn = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ScreenPicture picture;
    // Polls until the two match or timeoutMs runs out; Shown keeps the last grab either way.
    picture.Same = QTest::qWaitFor(
        [&] {
            picture.Shown = window.screen()
                                ->grabWindow(window.winId())
                                .toImage()
                                .convertToFormat(QImage::Format_RGB32);
            return picture.Shown == drawn;
        },
        timeoutMs);
    return picture;
}

bool SaveArtifact(const QImage& picture, const QString& fileName) {
    const char* testDir = std::getenv("KEYMOX_TEST_DIR");
    if (testDir == nullptr)
        return false;
    const QString folder = QString::fromLocal8Bit(testDir) + QStringLiteral("/artifacts");
    // mkpath also succeeds when the folder already exists; the picture is only saved after it.
    return QDir().mkpath(folder) && picture.save(folder + QLatin1Char('/') + fileName);
}
