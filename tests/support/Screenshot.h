// The screenshot gallery: windows grabbed from the real X server into build/screenshots/.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>

class QWidget;

// Used by the tests that run on an X server of their own (tavix_add_screenshot_test), one
// picture per window or dialog, so anyone can look at every window after a
// CI run. Thread: GUI.
namespace TestSupport {

// Lets pending timers and layouts finish, then paints the window at once:
// what a screenshot should show.
void Settle(QWidget *window, int waitMs = 150);
// build/screenshots, created on demand.
QString GetScreenshotDir();
// Why an image shows nothing: null, one colour, or one colour covering
// nearly all of it. Empty when it shows something.
QString DescribeBlankImage(const QImage &image);
// Waits until the window is exposed and painted, grabs its frame area with
// QScreen::grabWindow of the real screen (what a user sees, not what the
// widget renders into a buffer) and saves <name>.png. Empty on success,
// else the reason: offscreen platform, not exposed, blank image, no file.
QString SaveScreenshot(QWidget *window, const QString &name);
// The same for an area of the screen in global coordinates.
QString SaveScreenArea(const QRect &area, const QString &name);

} // namespace TestSupport
