#pragma once
// A window as the X server shows it, kept as a test artefact for a person to
// look at. Include it after gtest, as harness/KeymoxDesk.h.

#include "tests/support/QtScreenshot.h"

#include <QImage>
#include <QString>

// Qt before Xlib, whose macros (Status, None …) clash with Qt's names.
#include "harness/KeymoxDesk.h"

namespace e2e {

// Saves the picture as artifacts/fileName of the test run; false when the
// test folder is not known or the file cannot be written.
inline bool SaveArtifact(const Picture& shown, const QString& fileName) {
    QImage picture(shown.width, shown.height, QImage::Format_RGB32);
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x)
            picture.setPixel(x, y, 0xff000000u | shown.At(x, y));
    return ::SaveArtifact(picture, fileName);
}

} // namespace e2e
