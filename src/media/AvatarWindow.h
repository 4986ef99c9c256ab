#pragma once

#include <QImage>
#include <QWidget>

struct AppContext;
class ClickableLabel;
class QPushButton;

// TForm9, the large avatar window ("大头像"): the friend's avatar from the top-left corner, at its
// own size or shrunk to fit when larger, closed by a click on it, and saved whole as PNG by
// "保存头像".
class TForm9 : public QWidget {
    Q_OBJECT
  public:
    TForm9(AppContext& context, const QImage& avatar, QWidget* parent = nullptr);

    ClickableLabel* Image1() const { return m_Image1; }
    QPushButton* BitBtn5() const { return m_BitBtn5; }
    const QImage& avatar() const { return m_avatar; }

  public slots:
    void BitBtn5Click();

  private:
    AppContext& m_context;
    QImage m_avatar;
    ClickableLabel* m_Image1;
    QPushButton* m_BitBtn5;
};
