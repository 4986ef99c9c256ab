#pragma once

#include "media/PictureBrowser.h"

#include <QWidget>

#include <memory>
#include <optional>

struct AppContext;
class PictureArea;
class PictureList;
class QLabel;
class QPushButton;

// TForm3, the picture viewer ("图片展示"): shows the picture of a picture message with a tip on
// which file was found, steps through the chat's picture list with "<", ">" and the arrow keys,
// and saves the shown picture as PNG.
class TForm3 : public QWidget {
    Q_OBJECT
  public:
    // serverId is the double-clicked message's MesSvrID. The list and the state are read when the
    // window is shown; the state outlives the window.
    TForm3(AppContext& context, std::unique_ptr<PictureList> list, PictureViewerState& state,
           PictureBrowser::Source source, const QString& serverId, QWidget* parent = nullptr);
    // picIndex: the message's position in the list as the opener found it, -1 when absent.
    TForm3(AppContext& context, std::unique_ptr<PictureList> list, PictureViewerState& state,
           PictureBrowser::Source source, int picIndex, QWidget* parent = nullptr);
    ~TForm3() override;

    QPushButton* sb1() const { return m_sb1; }
    QPushButton* sb2() const { return m_sb2; }
    QWidget* ptip() const { return m_ptip; }
    QLabel* Labeltip() const { return m_Labeltip; }
    PictureArea* Image1() const { return m_Image1; }
    QPushButton* BitBtn5() const { return m_BitBtn5; }
    QPushButton* BitBtn2() const { return m_BitBtn2; }
    QLabel* ML() const { return m_ML; }
    QLabel* UL() const { return m_UL; }
    const PictureBrowser& browser() const { return m_browser; }

  public slots:
    void sb1Click();
    void sb2Click();
    void BitBtn5Click();

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void FormShow();
    void refresh();

    AppContext& m_context;
    std::unique_ptr<PictureList> m_list;
    PictureBrowser m_browser;
    std::optional<int> m_startIndex;
    bool m_shown = false;

    QPushButton* m_sb1 = nullptr;
    QPushButton* m_sb2 = nullptr;
    QWidget* m_ptip = nullptr;
    QLabel* m_Labeltip = nullptr;
    PictureArea* m_Image1 = nullptr;
    QPushButton* m_BitBtn5 = nullptr;
    QPushButton* m_BitBtn2 = nullptr;
    QLabel* m_ML = nullptr;
    QLabel* m_UL = nullptr;
};
