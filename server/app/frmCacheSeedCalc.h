#pragma once

#include <QDialog>

#include <string>

class QLabel;
class cHUBServerSettings;

// The disk-space estimate of a pre-seed range: scans the range's items once per showing and compares what
// their cached copies need with the cache folder's free space. Closing it in any way stops the scan.
class frmCacheSeedCalc : public QDialog {
public:
    explicit frmCacheSeedCalc(QWidget* owner = nullptr);

    std::string StartCart;
    std::string EndCart;
    cHUBServerSettings* Settings = nullptr;

    QLabel* lblDiskSpace() const { return m_lblDiskSpace; }
    bool okShown() const;
    bool failShown() const;
    bool scanning() const { return m_scanning; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    void scan();
    void fitTexts();

    QLabel* m_imgSearching = nullptr;
    QLabel* m_lblDiskSpace = nullptr;
    QLabel* m_imgOK = nullptr;
    QLabel* m_imgFail = nullptr;
    bool m_cancel = false;
    bool m_scanning = false;
};
