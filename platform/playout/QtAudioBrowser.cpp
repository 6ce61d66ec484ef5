#include "platform/playout/QtAudioBrowser.h"

#include "platform/playout/HDItem.h"
#include "platform/playout/PlayoutAudio.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// QLineEdit keeps this many pixels between its contents and its text on either side, and one for the cursor.
constexpr int kLineEditMargin = 2;

// A line edit's width for its placeholder whole at its font (Qt cuts a longer one with "..."): the text, the
// box's margins and its frame as its style lays it out.
int placeholderWidth(QLineEdit* box) {
    QStyleOptionFrame option;
    option.initFrom(box);
    option.rect = QRect(0, 0, 1000, box->sizeHint().height());
    option.lineWidth = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box);
    option.state |= QStyle::State_Sunken;
    const QRect contents = box->style()->subElementRect(QStyle::SE_LineEditContents, &option, box);
    const int frame = option.rect.width() - contents.width();
    return box->fontMetrics().horizontalAdvance(box->placeholderText()) + frame + 2 * kLineEditMargin + 1 +
           box->textMargins().left() + box->textMargins().right();
}

} // namespace

QtAudioBrowser::QtAudioBrowser(QWidget* parent) : QWidget(parent) {
    setObjectName("ctlBrowser");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* top = new QHBoxLayout;
    m_search = new QLineEdit(this);
    m_search->setObjectName("txtSearch");
    m_search->setPlaceholderText("Search title, artist or reference");
    m_search->setMinimumWidth(placeholderWidth(m_search));
    connect(m_search, &QLineEdit::textChanged, this, [this] { applySearch(); });
    top->addWidget(m_search, 1);
    for (int i = 0; i < 3; ++i) {
        m_layoutButtons[i] = new QPushButton(QString::number(i + 1), this);
        m_layoutButtons[i]->setObjectName(QString("cmdLayout%1").arg(i + 1));
        m_layoutButtons[i]->setToolTip(QString("Layout %1").arg(i + 1));
        m_layoutButtons[i]->setFixedWidth(28);
        m_layoutButtons[i]->setCheckable(true);
        // Never the window's default, which Enter in the search box would press.
        m_layoutButtons[i]->setAutoDefault(false);
        connect(m_layoutButtons[i], &QPushButton::clicked, this, [this, i] { setLayout(i + 1); });
        top->addWidget(m_layoutButtons[i]);
    }
    layout->addLayout(top);
    m_list = new QTreeWidget(this);
    m_list->setObjectName("lstItems");
    m_list->setHeaderLabels({"Reference", "Title", "Artist"});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    // Each column as wide as its texts at the window's font; the title, which the operator reads, also takes
    // the room the reference and the artist leave. Wider than the list, it scrolls.
    QHeaderView* header = m_list->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(1, QHeaderView::Interactive);
    header->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    connect(header, &QHeaderView::sectionResized, this, [this](int section) {
        if (section != 1) {
            fitTitle();
        }
    });
    connect(m_list->model(), &QAbstractItemModel::rowsInserted, this, [this] { fitTitle(); });
    connect(m_list->model(), &QAbstractItemModel::dataChanged, this, [this] { fitTitle(); });
    m_list->viewport()->installEventFilter(this);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (ChooseOnDoubleClick) {
            emit referenceChosen();
        }
    });
    layout->addWidget(m_list, 1);
    // Without the Choose button the window says how to choose.
    m_hint = new QLabel(this);
    m_hint->setObjectName("lblChooseHint");
    m_hint->setWordWrap(true);
    layout->addWidget(m_hint);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    m_choose = new QPushButton("Choose", this);
    m_choose->setObjectName("cmdChoose");
    connect(m_choose, &QPushButton::clicked, this, [this] {
        if (m_list->currentItem()) {
            emit referenceChosen();
        }
    });
    m_close = new QPushButton("Close", this);
    m_close->setObjectName("cmdClose");
    connect(m_close, &QPushButton::clicked, this, [this] { emit closeRequested(); });
    bottom->addWidget(m_choose);
    bottom->addWidget(m_close);
    layout->addLayout(bottom);
}

void QtAudioBrowser::Initialise() {
    fill();
    setLayout(StartLayout);
}

void QtAudioBrowser::fill() {
    m_list->clear();
    if (!m_audio) {
        return;
    }
    m_busy = true;
    m_stop = false;
    // Only the references that hold an item: the store's index gives the next used one directly.
    std::string ref = m_audio->FirstUsedHDRef("");
    while (!ref.empty() && !m_stop) {
        if (const auto item = m_audio->GetHDItem(ref, 1)) {
            auto* row =
                new QTreeWidgetItem(m_list, {QString::fromStdString(ref), QString::fromStdString(item->Title),
                                             QString::fromStdString(item->Artist)});
            row->setData(0, Qt::UserRole, QString::fromStdString(ref));
        }
        ref = m_audio->NextUsedHDRef(ref);
    }
    m_busy = false;
    applySearch();
}

void QtAudioBrowser::applySearch() {
    const QString text = m_search->text().trimmed();
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = m_list->topLevelItem(i);
        const bool match = text.isEmpty() || row->text(0).startsWith(text) ||
                           row->text(1).contains(text, Qt::CaseInsensitive) ||
                           row->text(2).contains(text, Qt::CaseInsensitive);
        row->setHidden(!match);
    }
    fitTitle();
}

void QtAudioBrowser::fitTitle() {
    QHeaderView* header = m_list->header();
    const int rest = m_list->viewport()->width() - header->sectionSize(0) - header->sectionSize(2);
    // The tree's own override is not public; the view's is.
    const QAbstractItemView* view = m_list;
    const int needed = std::max(view->sizeHintForColumn(1), header->sectionSizeHint(1));
    if (header->sectionSize(1) != std::max(rest, needed)) {
        header->resizeSection(1, std::max(rest, needed));
    }
}

bool QtAudioBrowser::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list->viewport() && event->type() == QEvent::Resize) {
        fitTitle();
    }
    return QWidget::eventFilter(watched, event);
}

std::string QtAudioBrowser::CurrentReference() const {
    const QTreeWidgetItem* row = m_list->currentItem();
    return row ? row->data(0, Qt::UserRole).toString().toStdString() : std::string();
}

void QtAudioBrowser::setCurrentReference(std::string& reference) {
    const QString wanted = QString::fromStdString(reference);
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = m_list->topLevelItem(i);
        if (row->data(0, Qt::UserRole).toString() == wanted) {
            row->setHidden(false);
            m_list->setCurrentItem(row);
            m_list->scrollToItem(row);
            return;
        }
    }
    reference.clear();
}

void QtAudioBrowser::setLayout(int32_t layout) {
    if (layout < 1 || layout > 3) {
        return;
    }
    m_layout = layout;
    // Layout 3 is the bare list; 2 drops the buttons below it.
    m_search->setVisible(layout != 3);
    m_choose->setVisible(layout == 1);
    m_close->setVisible(layout == 1);
    m_hint->setText(ChooseOnDoubleClick ? "Double-click an item or press Enter to choose it."
                                        : "Select an item and press Enter to choose it.");
    m_hint->setVisible(layout != 1);
    for (int i = 0; i < 3; ++i) {
        m_layoutButtons[i]->setChecked(i + 1 == layout);
    }
    emit layoutChanged(layout);
}

// Enter in the search box or the list chooses the current item while the search shows it, else the first the
// search shows.
void QtAudioBrowser::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        QTreeWidgetItem* row = m_list->currentItem();
        for (int i = 0; (!row || row->isHidden()) && i < m_list->topLevelItemCount(); ++i) {
            row = m_list->topLevelItem(i);
        }
        if (row && !row->isHidden()) {
            m_list->setCurrentItem(row);
            emit referenceChosen();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}
