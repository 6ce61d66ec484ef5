/*
 * Runs Qt windows on a virtual X display with a chosen font size and finds texts that do not fit.
 * LargeFontDesktop has to come before anything else creates the Qt application, since platform and
 * display are chosen at that moment. CutTexts then compares the space each text needs with the
 * widget's size and with what its parents leave visible. SaveScreenshot keeps a picture of a
 * window for a person to look at.
 */
#include "tests/support/LargeFontDesktop.h"

#include "tests/support/XvfbDisplay.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTest>

#include <cstdlib>
#include <memory>

namespace {

std::unique_ptr<XvfbDisplay>& display() {
    // Static, so the display server stays up after LargeFontDesktop returns, for as long as the
    // process uses it.
    static std::unique_ptr<XvfbDisplay> server;
    return server;
}

std::string describe(const QWidget* w, const QString& text, const QSize& needed) {
    return w->metaObject()->className() + std::string(" ") + w->objectName().toStdString() + " \"" +
           text.toStdString() + "\" needs " + std::to_string(needed.width()) + "x" +
           std::to_string(needed.height()) + ", has " + std::to_string(w->width()) + "x" +
           std::to_string(w->height());
}

// The part of the widget that its parents up to the window leave visible, in its own coordinates.
QRect visiblePart(const QWidget* w) {
    QRect part = w->rect();
    for (const QWidget* p = w; p && !p->isWindow(); p = p->parentWidget()) {
        const QWidget* parent = p->parentWidget();
        if (!parent) {
            break;
        }
        // The parent's area is moved into the widget's coordinates and intersected. A widget 100
        // wide at x 50 in a parent 120 wide keeps 70.
        part &= QRect(w->mapFrom(parent, QPoint(0, 0)), parent->size());
    }
    return part;
}

} // namespace

bool LargeFontDesktop(double points) {
    // An existing application cannot change its platform, so the answer is whether it already runs
    // on X with the wanted font size.
    if (QCoreApplication::instance()) {
        return QGuiApplication::platformName() == "xcb" && QApplication::font().pointSizeF() == points;
    }
    display() = std::make_unique<XvfbDisplay>(1600, 1200);
    // An empty name means there is no display to use; the environment is left unchanged and no
    // application is created.
    if (display()->name().empty()) {
        return false;
    }
    ::setenv("DISPLAY", display()->name().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    // QApplication keeps referring to argc and argv after its constructor, so they must live as
    // long as it does.
    static int argc = 1;
    static char name[] = "tests";
    static char* argv[] = {name, nullptr};
    // Not deleted here: the application serves later calls until the process ends.
    new QApplication(argc, argv);
    QFont font("Liberation Sans");
    font.setPointSizeF(points);
    QApplication::setFont(font);
    return true;
}

std::vector<std::string> CutTexts(QWidget* window) {
    std::vector<std::string> cut;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // Leaves out widgets of other windows, such as child dialogs, and those hidden inside this
        // one. isVisibleTo also works when the window itself has not been shown yet.
        if (w->window() != window || !w->isVisibleTo(window)) {
            continue;
        }
        QString text;
        QSize needed;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            text = label->text();
            if (text.trimmed().isEmpty()) {
                continue;
            }
            // A wrapped label takes its present width as given, so just its height can be too
            // small; other labels are measured in both directions.
            needed =
                label->wordWrap() ? QSize(w->width(), label->heightForWidth(w->width())) : label->sizeHint();
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            text = button->text();
            if (text.isEmpty()) {
                continue;
            }
            needed = button->sizeHint();
            // A push button's hint holds a minimum width of its style's; its text needs less.
            if (!qobject_cast<QCheckBox*>(w) && !qobject_cast<QRadioButton*>(w)) {
                // The mark for the shortcut key is not drawn as a character, so "&Save" is
                // measured as "Save", plus 8 pixels of room. remove changes text itself, so a
                // report shows it without the mark too.
                needed.setWidth(button->fontMetrics().horizontalAdvance(text.remove('&')) + 8);
            }
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            text = group->title();
            if (text.isEmpty()) {
                continue;
            }
            needed = QSize(group->fontMetrics().horizontalAdvance(text) + 16, group->fontMetrics().height());
        } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < tabs->count(); ++i) {
                const QString tab = tabs->tabText(i);
                // Tabs are judged one by one, since a bar can be wide enough as a whole while a
                // single tab is too narrow.
                if (tabs->tabRect(i).width() <
                    tabs->fontMetrics().horizontalAdvance(QString(tab).remove('&'))) {
                    cut.push_back("tab \"" + tab.toStdString() + "\"");
                }
            }
            continue;
        } else {
            continue;
        }
        if (needed.width() > w->width() || needed.height() > w->height()) {
            cut.push_back(describe(w, text, needed));
            // A widget that is too small is reported once and not checked against its parents as
            // well.
            continue;
        }
        // The widget has room for its text, but a smaller parent may still cut part of it off.
        const QRect shown = visiblePart(w);
        if (shown != w->rect()) {
            cut.push_back(describe(w, text, needed) + ", of which its parents show " +
                          std::to_string(shown.width()) + "x" + std::to_string(shown.height()));
        }
    }
    return cut;
}

std::string SaveScreenshot(QWidget* window, const QString& name) {
    QApplication::processEvents();
    // Gives the window time to be painted, because the grab takes what is on the screen at that
    // moment.
    QTest::qWait(50);
    const QImage image = window->screen()->grabWindow(window->winId()).toImage();
    const QString path = QDir::temp().filePath("tavona-" + name + ".png");
    // An empty text tells the caller that nothing was saved. The same name gives the same path, so
    // a later picture replaces the earlier one.
    return image.save(path) ? path.toStdString() : std::string();
}
