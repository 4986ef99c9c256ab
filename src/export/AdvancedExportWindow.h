#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

struct AppContext;
class LazyResultModel;
class QCheckBox;
class QComboBox;
class ExportNotice;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;

// What the advanced export takes from the main window.
struct AdvancedExportInput {
    LazyResultModel* model = nullptr;  // the message grid's rows
    QString chatHash;                  // CurrentChatHash
    QString mediaStamp;                // the time in media names: the chat's first message (MediaStamp)
    QString accountPath;               // ends with a separator
    QString label3;                    // the profile header's account label
    QString label4;                    // the profile header's display name
};

// TForm11: the advanced export window. Options for voice, pictures and paging, eight page-style
// previews under a selection frame, and "开始导出", which writes the paged HTML export with the
// busy window and two progress bars.
class TForm11 : public QDialog {
    Q_OBJECT
  public:
    TForm11(AppContext& context, AdvancedExportInput input, QWidget* parent = nullptr);

    // The previews in the order of their names (Image1 … Image8) and the style each selects.
    static int styleOfImage(int imageNumber);
    // What the main window handed over: the rows, the chat and the time its media copies carry.
    const AdvancedExportInput& input() const { return m_input; }
    QLabel* image(int imageNumber) const { return m_images.at(imageNumber - 1); }
    QFrame* selectionFrame() const { return Shape5; }
    void ImageClick(int imageNumber);
    // Runs the export; the pages written, empty when cancelled or the template failed.
    QStringList cxButton3Click();

    QCheckBox* ACheckBox1;
    QCheckBox* ICheckBox1;
    QCheckBox* PageCheckBox1;
    QComboBox* PageComboBox1;
    QFrame* Shape5;
    QPushButton* cxButton3;
    QProgressBar* cxProgressBar1;
    QProgressBar* cxProgressBar2;
    // Replaces the note under the progress bar once an export finished.
    ExportNotice* notice() const { return m_notice; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void moveFrameTo(QLabel* preview);

    AppContext& m_context;
    AdvancedExportInput m_input;
    QList<QLabel*> m_images;  // Image1 … Image8
    QLabel* m_note = nullptr;
    ExportNotice* m_notice = nullptr;
};

// The "高级导出" button of the main window: warns when the grid is empty, otherwise opens the window
// once (or brings the open one to the front).
TForm11* openAdvancedExport(AppContext& context, QWidget* parent, QPointer<TForm11>& slot,
                            const AdvancedExportInput& input);
