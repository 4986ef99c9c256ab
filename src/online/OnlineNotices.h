#pragma once

#include "online/CheckState.h"
#include "online/OnlineConfig.h"
#include "online/OnlineHooks.h"
#include "online/UpdateInfo.h"

#include <QObject>
#include <QString>

#include <memory>
#include <thread>

class IniSettings;
class Dialogs;
class WindowThreadLink;

// The update check and the advertisement picture of the main window: fetches the update
// information and the picture on threads of their own, and applies them on the window's thread
// (notice, new-version box, menu item, export panel, advertisement strip) through the hooks.
class OnlineNotices : public QObject {
    Q_OBJECT
  public:
    // Servers and temporary folder from the settings and the platform.
    OnlineNotices(IniSettings& settings, Dialogs& dialogs, OnlineHooks hooks, QObject* parent = nullptr);
    OnlineNotices(IniSettings& settings, Dialogs& dialogs, OnlineHooks hooks, OnlineConfig config,
                  QObject* parent = nullptr);
    ~OnlineNotices() override;

    // The main window's show step: starts the update thread (CheckUpDate) unless an answer was
    // applied already or a check is running. With no update server set the check fails at once
    // and the export panel and the transfer item are shown.
    void startUpdateCheck();

    // Applies the information file on the window's thread, then deletes it.
    void ShowUpDate(const QString& path);
    // Shows a downloaded advertisement picture.
    void ShowUpAD(const QString& path);
    // The advertisement picture was clicked.
    void Image6Click();

    CheckState::Stage updateStage() const { return m_updateState->stage(); }
    CheckState::Stage advertStage() const { return m_advertState->stage(); }
    QString informationFilePath() const;
    // The answer applied last; defaults before any.
    const UpdateInfo& lastAnswer() const { return m_answer; }

  signals:
    // The update check ended, applied or failed.
    void updateCheckEnded();
    // The advertisement picture was shown or could not be had.
    void advertCheckEnded();

  private:
    void startAdvertDownload(const QString& localPath);
    void applyAnswer(const UpdateInfo& info);

    IniSettings& m_settings;
    Dialogs& m_dialogs;
    OnlineHooks m_hooks;
    OnlineConfig m_config;
    UpdateInfo m_answer;
    std::shared_ptr<CheckState> m_updateState = std::make_shared<CheckState>();
    std::shared_ptr<CheckState> m_advertState = std::make_shared<CheckState>();
    std::shared_ptr<WindowThreadLink> m_link;
    std::thread m_updateThread;
    std::thread m_advertThread;
};
