#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QStackedWidget;

// The wizard frame of the server's own dialogs: a welcome page, the host's pages (its own container
// widgets, each with a headline band) and a finish page, with Back, Next and Cancel below them.
class cWizardManager : public QWidget {
public:
    static constexpr int32_t kWelcomePage = 0;
    static constexpr int32_t kFinishPage = 99;
    enum Direction : int32_t { Forward = 0, Backward = 1 };

    struct PageHeader {
        int32_t PageNumber = 0;
        std::string Headline;
        std::string SubHeadline;
        std::string Text;
    };

    // One page of the wizard: its number, header and container, and the page shown before it.
    class Page {
    public:
        int32_t PageNumber() const { return m_number; }
        Page* LinkedPage() const { return m_linked; }
        const PageHeader& Header() const { return m_header; }
        void Header(const PageHeader& header) { m_header = header; }

    private:
        friend class cWizardManager;
        int32_t m_number = 0;
        Page* m_linked = nullptr;
        PageHeader m_header;
        QWidget* m_frame = nullptr;
    };

    explicit cWizardManager(QWidget* parent = nullptr);
    ~cWizardManager() override;

    static PageHeader MakePageHeader(int32_t pageNumber, const std::string& headline,
                                     const std::string& subHeadline, const std::string& text = "");

    void WelcomeText(const std::string& text);
    std::string WelcomeText() const;
    // Key (HKEY_LOCAL_MACHINE) of the frame's own state: "SkipIntro" (1 = start past the welcome page).
    void RegistryKey(const std::string& key) { m_registryKey = key; }
    const std::string& RegistryKey() const { return m_registryKey; }

    // Back to the welcome page, with no host pages.
    void Reset();
    void ClearPages();
    // Adds the container as the next host page; its record is handed out by NewPage.
    void RegisterPage(QWidget* frame, int32_t pageNumber);
    // The records of the registered pages, one per call in the order they were registered; nullptr after
    // the last.
    Page* NewPage();
    // Shows the welcome page (or, when the user chose to skip it, the first page from firstPage on).
    void StartWizard(int32_t firstPage);

    Page* CurrentPage() const { return m_current; }
    // Shows the page at once, without the page events.
    void CurrentPage(Page* page);
    Page* FindPage(int32_t pageNumber) const;

    void FinishHeadline(const std::string& text);
    std::string FinishHeadline() const;
    void FinishText(const std::string& text);
    std::string FinishText() const;

    void BackEnabled(bool enabled);
    bool BackEnabled() const;
    void NextEnabled(bool enabled);
    bool NextEnabled() const;
    void CancelEnabled(bool enabled);
    bool CancelEnabled() const;

    // The button actions.
    void MoveNext();
    void MoveBack();
    void CancelWizard();

    // Events. A leaving handler may set cancel to keep the page.
    std::function<void(int32_t page, int32_t direction)> onPageShown;
    std::function<void(int32_t page, int32_t direction, bool& cancel)> onLeavingPage;
    std::function<void(bool finished)> onClosed;

    QPushButton* backButton() const { return m_back; }
    QPushButton* nextButton() const { return m_next; }
    QPushButton* cancelButton() const { return m_cancel; }
    std::string Headline() const;
    std::string SubHeadline() const;

private:
    void showPage(Page* page);
    void fixSize();

    // The smallest size of the frame (pixels): about the 7500 by 5000 twips of the classic wizard frame.
    static constexpr int kMinimumPageWidth = 500;
    static constexpr int kMinimumPageHeight = 360;
    bool movePage(Page* target, Direction direction);
    std::vector<Page*> order() const;

    std::string m_registryKey;
    std::string m_welcomeTextValue;
    std::string m_finishTextValue;
    Page m_welcome;
    Page m_finish;
    std::vector<std::unique_ptr<Page>> m_pages;
    size_t m_handedOut = 0;
    Page* m_current = nullptr;

    QWidget* m_headlineBand = nullptr;
    QLabel* m_headline = nullptr;
    QLabel* m_subHeadline = nullptr;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_welcomeFrame = nullptr;
    QLabel* m_welcomeText = nullptr;
    QCheckBox* m_skipIntro = nullptr;
    QWidget* m_finishFrame = nullptr;
    QLabel* m_finishHeadline = nullptr;
    QLabel* m_finishText = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_cancel = nullptr;
};
