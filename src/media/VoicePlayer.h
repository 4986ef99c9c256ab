#pragma once

#include "media/AudioEngine.h"
#include "media/VoicePlayerSetup.h"

#include <QImage>
#include <QList>
#include <QWidget>

#include <memory>

struct AppContext;
class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;
class WaveformBox;

// TForm10: the voice player ("语音"): converts a voice message to a temporary WAV file, draws its
// level waveform, plays it with a moving cursor and saves the WAV on request.
class TForm10 : public QWidget {
    Q_OBJECT
  public:
    TForm10(AppContext& context, const QString& audPath, QWidget* parent = nullptr,
            VoicePlayerSetup setup = {});
    ~TForm10() override;

    const QString& wavFile() const { return m_wavFile; }
    const QList<quint32>& levelList() const { return m_levelList; }
    const QImage& waveBitmap() const { return m_waveBitmap; }
    AudioEngine::Handle playStream() const { return m_playStream; }
    AudioEngine& engine() { return *m_engine; }

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void FormCreate();
    void reportEngineProblems();
    void FormShow();
    void Draw();
    void Timer1Timer();
    void Timer2Timer();
    void OnPlayStart();
    void OnPlayEnd();
    void cxButton1Click();
    void cxButton2Click();
    void BitBtn5Click();
    void placeCursor(int offset);
    void release();

    AppContext& m_context;
    VoicePlayerSetup m_setup;
    std::unique_ptr<AudioEngine> m_engine;
    bool m_shown = false;
    bool m_released = false;
    bool m_versionMismatch = false;
    bool m_initFailed = false;

    QString m_voiceFile;
    QString m_wavFile;  // the converted WAV; empty when the conversion failed
    AudioEngine::Handle m_playStream = 0;
    quint32 m_playLength = 0;
    QList<quint32> m_levelList;
    QImage m_waveBitmap;

    QWidget* Panel2;
    WaveformBox* PaintBox1;
    QWidget* Shape1;
    QWidget* Panel1;
    QPushButton* cxButton1;
    QPushButton* cxButton2;
    QPushButton* BitBtn5;
    QPushButton* BitBtn2;
    QCheckBox* cxCheckBox2;
    QLabel* Label1;
    QLabel* ML;
    QTimer* Timer1;
    QTimer* Timer2;
};

// Opens the voice player for a voice file: at most one exists, application-modal, deleted when it
// closes.
TForm10* openVoicePlayer(AppContext& context, const QString& audPath, QWidget* mainWindow);
