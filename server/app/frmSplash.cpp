/*
 * Builds the start-up window and keeps its texts inside fixed boxes while the caller reports
 * progress. The constructor paints the background, places the labels, renders an unlit and a lit
 * picture for each icon key and fills in version, company and platform. After that the caller sets
 * the length of the icon row with NumberIcons, fills places in it with SetIconInfo and changes the
 * step text with setCurrentAction. Texts go through fitText, which starts again from the design
 * size stored on the label, so one long text does not shrink the next.
 */
#include "server/app/frmSplash.h"

#include "platform/utility/Twips.h"
#include "platform/utility/cApplication.h"
#include "server/app/Tavona3_Common_FN.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QScreen>

#include <cmath>

namespace {

constexpr int32_t kWidth = 5835;
constexpr int32_t kHeight = 6510;
constexpr int32_t kIconSize = 480;
constexpr int32_t kLabelWidth = 915;
constexpr int32_t kLabelHeight = 435;

// Twips are whole numbers; a half goes to the even neighbour.
int32_t whole(double twips) {
    // nearbyint follows the current rounding mode, by default to nearest with ties to even: 772.5
    // gives 772 and 2677.5 gives 2678.
    return static_cast<int32_t>(std::nearbyint(twips));
}

// Right-hand margin of the texts that the design lets grow to the window's edge.
constexpr int32_t kRightEdge = kWidth - 120;
// Texts of the top row end before this, those beside them start after it.
constexpr int32_t kTopRowSplit = 2760;

// Our own background: a night-blue wash with sound waves rising from the corner picture, dark enough for
// the white texts.
QPixmap backgroundPicture(int width, int height) {
    QPixmap picture(width, height);
    picture.fill(Qt::black);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient wash(0, 0, 0, height);
    wash.setColorAt(0.0, QColor(0, 0, 0));
    wash.setColorAt(0.55, QColor(8, 18, 52));
    wash.setColorAt(1.0, QColor(20, 38, 92));
    p.fillRect(picture.rect(), wash);
    for (int ring = 1; ring <= 9; ++ring) {
        // At 389 pixels wide the radii run from 55 to 500. The floor of 8 for the opacity takes
        // effect at ring 9, where 60 - 54 would leave 6.
        const int r = ring * width / 7;
        QColor colour(70, 110, 200, std::max(8, 60 - ring * 6));
        p.setPen(QPen(colour, 2));
        p.setBrush(Qt::NoBrush);
        // The centre lies a fifth of the height below the bottom edge, so only upper arcs show; at
        // 434 pixels high it is at y 520, and rings 1 and 2 stay out of sight.
        p.drawEllipse(QPoint(width / 2, height + height / 5), r, r * 3 / 5);
    }
    // A band behind the step in progress.
    QLinearGradient band(0, 0, width, 0);
    band.setColorAt(0.0, QColor(255, 255, 255, 0));
    band.setColorAt(0.6, QColor(255, 255, 255, 28));
    band.setColorAt(1.0, QColor(255, 255, 255, 0));
    // The 700 and 300 are the top and height of lblCurrentAction in twips, widened by 4 pixels
    // above and below. Moving that label means changing these numbers too.
    p.fillRect(QRect(0, height * 700 / kHeight - 4, width, height * 300 / kHeight + 8), band);
    return picture;
}

QPixmap iconPicture(const QColor& colour, bool on) {
    QPixmap picture(twipsToPixels(kIconSize), twipsToPixels(kIconSize));
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(on ? colour : QColor(70, 70, 70));
    p.drawEllipse(picture.rect().adjusted(3, 3, -3, -3));
    return picture;
}

} // namespace

frmSplash::frmSplash() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName("frmSplash");
    setFixedSize(twipsToPixels(kWidth), twipsToPixels(kHeight));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    palette.setBrush(QPalette::Window, QBrush(backgroundPicture(width(), height())));
    palette.setColor(QPalette::WindowText, Qt::white);
    setPalette(palette);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->geometry().center() - rect().center());
    }

    const auto font = [](QLabel* l, double points, bool bold, bool italic = false) {
        QFont f("Arial");
        f.setPointSizeF(points);
        f.setBold(bold);
        f.setItalic(italic);
        l->setFont(f);
        // The design size is kept on the label because fitText overwrites the label's font;
        // without it a later, shorter text could not return to full size.
        l->setProperty("designPoints", points);
    };
    // Each text has a box of its own (twips: left, top, width, height) that it is fitted into; the labels
    // that size themselves in the design keep their designed left or right edge inside it.
    lblCompany = label("", 420, 0, kTopRowSplit - 60 - 420, 435);
    lblCompany->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    font(lblCompany, 18, true);
    lblPlatform = label("Platform", kTopRowSplit, 60, kRightEdge - kTopRowSplit, 300);
    lblPlatform->setAlignment(Qt::AlignRight | Qt::AlignTop);
    font(lblPlatform, 12, true);
    lblPlatformSP = label("Service Pack", kTopRowSplit, 360, kRightEdge - kTopRowSplit, 300);
    lblPlatformSP->setAlignment(Qt::AlignRight | Qt::AlignTop);
    font(lblPlatformSP, 12, true);
    lblCurrentAction = label("Loading", 2820, 700, 2895, 300);
    lblCurrentAction->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    font(lblCurrentAction, 8.25, false);
    lblVersion = label("Version", kTopRowSplit, 4950, kRightEdge - kTopRowSplit, 390);
    lblVersion->setAlignment(Qt::AlignRight | Qt::AlignTop);
    font(lblVersion, 15.75, true);
    lblCopyright = label("", 3030, 4755, kRightEdge - 3030, 195);
    lblCopyright->setAlignment(Qt::AlignRight | Qt::AlignTop);
    font(lblCopyright, 8.25, false, true);
    for (auto [l, name] :
         {std::pair{lblCompany, "lblCompany"}, std::pair{lblPlatform, "lblPlatform"},
          std::pair{lblPlatformSP, "lblPlatformSP"}, std::pair{lblCurrentAction, "lblCurrentAction"},
          std::pair{lblVersion, "lblVersion"}, std::pair{lblCopyright, "lblCopyright"}}) {
        l->setObjectName(name);
        fitText(l, l->text(), l->property("designPoints").toDouble());
    }
    auto* corner = new QLabel(this);
    corner->setGeometry(0, 0, twipsToPixels(435), twipsToPixels(435));
    corner->setPixmap(iconPicture(QColor(0, 120, 215), true).scaled(twipsToPixels(300), twipsToPixels(300)));

    const struct {
        const char* key;
        QColor colour;
    } kIcons[] = {{"local", QColor(0, 160, 80)},
                  {"validate", QColor(0, 120, 215)},
                  {"playout", QColor(220, 140, 0)},
                  {"security", QColor(200, 40, 40)},
                  {"opendatabase", QColor(140, 60, 200)}};
    // Each key gets two entries, such as "local" in grey and "localon" in colour; SetIconInfo
    // looks pictures up by these names.
    for (const auto& icon : kIcons) {
        imgIconList[icon.key] = iconPicture(icon.colour, false);
        imgIconList[std::string(icon.key) + "on"] = iconPicture(icon.colour, true);
    }
    // Element 0 is a placeholder without labels, so code that touches the labels has to start at
    // index 1.
    m_icons.resize(1);
    ensureIcon(1);

    // Load.
    const cApplication& app = App();
    const auto show = [](QLabel* l, const std::string& text) {
        fitText(l, QString::fromStdString(text), l->property("designPoints").toDouble());
    };
    show(lblVersion, "Version " + std::to_string(app.Major) + "." + std::to_string(app.Minor) + "." +
                         std::to_string(app.Revision));
    show(lblCompany, CompanyName + " ");
    show(lblCopyright, LegalCopyright);
    tyVersionInfo info;
    SystemInfoUtility.GetVersionInfo(info);
    show(lblPlatform, platformCaption(info, "Platform"));
    const std::string servicePack = info.ServicePack.substr(0, info.ServicePack.find('\0'));
    // An empty service pack leaves the label with the text it was built with.
    if (!servicePack.empty()) {
        show(lblPlatformSP, servicePack);
    }
}

frmSplash::~frmSplash() = default;

// The window owns the label as its parent. The box set here stays the limit for fitText, which
// changes font and text but not size.
QLabel* frmSplash::label(const std::string& text, int32_t left, int32_t top, int32_t width, int32_t height) {
    auto* l = new QLabel(QString::fromStdString(text), this);
    l->setAttribute(Qt::WA_TranslucentBackground);
    l->setStyleSheet("color: white; background: transparent;");
    l->move(twipsToPixels(left), twipsToPixels(top));
    if (width > 0) {
        l->resize(twipsToPixels(width), twipsToPixels(height));
    }
    return l;
}

void frmSplash::fitText(QLabel* label, const QString& text, double designPoints) {
    const QRect box = label->contentsRect();
    const bool wrap = label->wordWrap();
    QFont font = label->font();
    const auto fits = [&](const QString& candidate) {
        const QFontMetrics metrics(font, label);
        if (!wrap) {
            return metrics.horizontalAdvance(candidate) <= box.width() && metrics.height() <= box.height();
        }
        // The rectangle handed to boundingRect is over a million pixels high, so the wrapped
        // height comes back uncut. The width is tested too, because a single long word can stick
        // out past the box.
        const QRect needed =
            metrics.boundingRect(QRect(0, 0, box.width(), 1 << 20),
                                 static_cast<int>(label->alignment()) | Qt::TextWordWrap, candidate);
        return needed.width() <= box.width() && needed.height() <= box.height();
    };
    // Quarter points, as far down as the floor.
    double points = designPoints;
    font.setPointSizeF(points);
    // The test looks one step ahead, so shrinking does not pass the floor: 8.25 can go down in
    // nine steps to 6.0 and stops there. A design size under 6.25 is not reduced at all.
    while (!fits(text) && points - 0.25 >= kMinimumPoints) {
        points -= 0.25;
        font.setPointSizeF(points);
    }
    QString shown = text;
    if (!fits(shown)) {
        // Whole characters (a surrogate pair is one) come off the end until the rest and "..." fit.
        QString kept = text;
        do {
            // The loop ends once nothing is kept, so the worst case is "..." alone. Trimming
            // avoids a gap before the dots: "Opening files" can become "Opening..." rather than
            // "Opening ...".
            kept.chop(kept.size() >= 2 && kept.at(kept.size() - 1).isLowSurrogate() ? 2 : 1);
            shown = kept.trimmed() + QStringLiteral("...");
        } while (!kept.isEmpty() && !fits(shown));
    }
    label->setFont(font);
    label->setText(shown);
}

// Versions without a branch fall through to designText: PlatformId 2 with major 6 gives the design
// text, as does PlatformId 1 with minor 90.
std::string frmSplash::platformCaption(const tyVersionInfo& info, const std::string& designText) {
    if (info.PlatformId == 1) {
        if (info.MinorVersion == 0) {
            return "Windows 95";
        }
        if (info.MinorVersion == 10) {
            return "Windows 98";
        }
    } else if (info.PlatformId == 2) {
        switch (info.MajorVersion) {
        case 3:
            return "Windows NT v3." + std::to_string(info.MinorVersion);
        case 4:
            return "Windows NT v" + std::to_string(info.MajorVersion);
        case 5:
            return info.MinorVersion == 0 ? "Windows 2000" : "Windows XP/2003";
        default:
            break;
        }
    }
    return designText;
}

void frmSplash::setCurrentAction(const std::string& text) {
    // The full text is kept apart because the label may hold a shortened one.
    m_currentAction = text;
    fitText(lblCurrentAction, QString::fromStdString(text),
            lblCurrentAction->property("designPoints").toDouble());
    // Painting needs events to be handled, which a busy caller does not do by itself. Other queued
    // events are handled here too, so their handlers can run before this call returns.
    QCoreApplication::processEvents();
}

std::string frmSplash::currentAction() const {
    return m_currentAction;
}

// Adds hidden elements until index exists and does not remove any, so a row that shrinks and grows
// again reuses its labels. push_back may move the elements: take a reference to an Icon after this
// call, as NumberIcons does.
void frmSplash::ensureIcon(size_t index) {
    while (m_icons.size() <= index) {
        Icon icon;
        icon.picture = new QLabel(this);
        icon.picture->resize(twipsToPixels(kIconSize), twipsToPixels(kIconSize));
        icon.picture->hide();
        icon.caption = new QLabel(this);
        icon.caption->resize(twipsToPixels(kLabelWidth), twipsToPixels(kLabelHeight));
        icon.caption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        icon.caption->setWordWrap(true);
        icon.caption->setStyleSheet("color: white; background: transparent;");
        icon.caption->setProperty("designPoints", icon.caption->font().pointSizeF());
        icon.caption->hide();
        m_icons.push_back(icon);
    }
}

// Lays out n equal columns along the window's bottom and must run before SetIconInfo, which
// accepts indexes up to n. Surplus elements keep their captions, so these come back when the row
// grows again, but without their pictures.
void frmSplash::NumberIcons(int16_t n) {
    // Icons lose their pictures; captions are emptied only when no icon is left, otherwise just hidden.
    const auto clearFrom = [this](size_t first, bool emptyCaptions) {
        for (size_t i = first; i < m_icons.size(); ++i) {
            m_icons[i].picture->clear();
            m_icons[i].key.clear();
            m_icons[i].picture->hide();
            if (emptyCaptions) {
                m_icons[i].caption->clear();
                m_icons[i].text.clear();
            }
            m_icons[i].caption->hide();
        }
    };
    if (n <= 0) {
        clearFrom(1, true);
        m_numberIcons = 0;
        return;
    }
    const double innerWidth = width() * kTwipsPerPixel;
    const double innerHeight = height() * kTwipsPerPixel;
    // With n = 3 a column is (5835 - 120) / 3 = 1905 twips. The first icon lands at 712.5 + 60 =
    // 772.5, rounded to 772; its caption is 1845 wide and starts at 772 - 682.5 = 89.5, rounded to
    // 90.
    const int32_t w = whole((innerWidth - 120) / n);
    for (int32_t i = 1; i <= n; ++i) {
        ensureIcon(static_cast<size_t>(i));
        Icon& icon = m_icons[static_cast<size_t>(i)];
        const int32_t labelHeight = whole(icon.caption->height() * kTwipsPerPixel);
        const int32_t iconLeft = whole((w - kIconSize) / 2.0 + static_cast<double>(w) * (i - 1) + 60);
        const int32_t iconTop = whole(innerHeight - 90 - kIconSize - labelHeight);
        icon.picture->move(twipsToPixels(iconLeft), twipsToPixels(iconTop));
        icon.picture->show();
        const int32_t labelWidth = w - 60;
        icon.caption->resize(twipsToPixels(labelWidth), icon.caption->height());
        // The column width may have changed, so the caption is fitted again from the full text;
        // one cut in a narrow column can come back whole in a wider one.
        fitText(icon.caption, icon.text, icon.caption->property("designPoints").toDouble());
        const int32_t labelLeft = whole(iconLeft + (kIconSize - labelWidth) / 2.0);
        icon.caption->move(twipsToPixels(labelLeft), twipsToPixels(innerHeight - 90 - labelHeight));
        icon.caption->show();
        icon.iconLeft = iconLeft;
        icon.iconTop = iconTop;
        icon.labelLeft = labelLeft;
        icon.labelTop = whole(innerHeight - 90 - labelHeight);
        icon.labelWidth = labelWidth;
    }
    clearFrom(static_cast<size_t>(n) + 1, false);
    m_numberIcons = n;
}

void frmSplash::SetIconInfo(int16_t IconIndex, const std::string& IconReference,
                            const std::string& IconDescription) {
    // Indexes outside the current row are ignored, even where an element exists from an earlier,
    // longer row.
    if (IconIndex <= 0 || IconIndex > m_numberIcons) {
        return;
    }
    Icon& icon = m_icons[static_cast<size_t>(IconIndex)];
    // A key the list does not hold leaves the picture as it was.
    if (const auto it = imgIconList.find(IconReference); it != imgIconList.end()) {
        icon.picture->setPixmap(it->second);
        icon.key = IconReference;
    }
    icon.picture->repaint();
    icon.text = QString::fromStdString(IconDescription);
    fitText(icon.caption, icon.text, icon.caption->property("designPoints").toDouble());
    m_lastIconChangedIndex = IconIndex;
}

frmSplash::IconView frmSplash::iconView(int16_t index) const {
    IconView view{};
    if (index <= 0 || static_cast<size_t>(index) >= m_icons.size()) {
        return view;
    }
    const Icon& icon = m_icons[static_cast<size_t>(index)];
    view.iconLeft = icon.iconLeft;
    view.iconTop = icon.iconTop;
    view.labelLeft = icon.labelLeft;
    view.labelTop = icon.labelTop;
    view.labelWidth = icon.labelWidth;
    // isHidden tells whether the icon itself was hidden, so the answer holds even while the window
    // is not on screen.
    view.visible = !icon.picture->isHidden();
    view.picture = icon.key;
    view.caption = icon.caption->text().toStdString();
    return view;
}

std::string frmSplash::labelText(const char* name) const {
    const std::string n = name;
    // Names that match none of the five fall to lblCurrentAction. name must not be null, as a
    // std::string is built from it.
    const QLabel* l = n == "lblVersion"      ? lblVersion
                      : n == "lblCompany"    ? lblCompany
                      : n == "lblPlatform"   ? lblPlatform
                      : n == "lblPlatformSP" ? lblPlatformSP
                      : n == "lblCopyright"  ? lblCopyright
                                             : lblCurrentAction;
    return l->text().toStdString();
}

void frmSplash::closeEvent(QCloseEvent* event) {
    // Empties the row so that a window shown again starts without icons; the labels themselves
    // stay for reuse.
    NumberIcons(0);
    m_lastIconChangedIndex = 0;
    event->accept();
}
