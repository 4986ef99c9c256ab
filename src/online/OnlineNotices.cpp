/*
 * Runs the update check and the advertisement download on worker threads and applies their results
 * on the window's thread. The update thread tries each server in order until one returns a file
 * with the marker, then has ShowUpDate read it, apply the answer and end the check. The answer may
 * show a notice, reveal the transfer item and export panel, announce a new version and start the
 * advertisement, which is shown from an existing file or downloaded the same way. Two shared
 * CheckState objects keep either job from running twice, and the destructor joins both threads.
 */
#include "online/OnlineNotices.h"

#include "base/Dialogs.h"
#include "base/IniSettings.h"
#include "online/HttpFetch.h"
#include "online/VersionCode.h"
#include "online/WebAddress.h"
#include "online/WindowThreadLink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kGlobal = QStringLiteral("Global");
const QString kShowNotic = QStringLiteral("ShowNotic");
const QString kCaption = QStringLiteral("提示");

// Runs a step on leaving a scope, also when the scope is left by an exception.
template <typename F>
struct AtExit {
    F step;
    ~AtExit() { step(); }
};
// Lets AtExit{lambda} deduce the lambda's type.
template <typename F>
AtExit(F) -> AtExit<F>;

}  // namespace

OnlineNotices::OnlineNotices(IniSettings& settings, Dialogs& dialogs, OnlineHooks hooks, QObject* parent)
    : OnlineNotices(settings, dialogs, std::move(hooks), OnlineConfig::fromSettings(settings), parent) {}

OnlineNotices::OnlineNotices(IniSettings& settings, Dialogs& dialogs, OnlineHooks hooks, OnlineConfig config,
                             QObject* parent)
    : QObject(parent),
      m_settings(settings),
      m_dialogs(dialogs),
      m_hooks(std::move(hooks)),
      m_config(std::move(config)),
      m_link(std::make_shared<WindowThreadLink>(this)) {
    // Every fetch checks the link's cancel flag, so whatever sets that flag abandons the transfers
    // in progress.
    m_config.fetch.cancel = m_link->cancelFlag();
}

// Both threads capture this, so they are joined here, after the link is detached, before any
// member is destroyed.
OnlineNotices::~OnlineNotices() {
    m_link->detach();
    if (m_updateThread.joinable())
        m_updateThread.join();
    if (m_advertThread.joinable())
        m_advertThread.join();
}

// The update answer is saved as UpDate.ini in the temp folder and removed again once it has been
// applied.
QString OnlineNotices::informationFilePath() const {
    return QDir(m_config.tempFolder).filePath(QStringLiteral("UpDate.ini"));
}

void OnlineNotices::startUpdateCheck() {
    if (m_config.updateServers.isEmpty()) {
        // No server to ask: nothing can switch the export button and the transfer item on, and
        // without them the program lacks two of its features, so they show. A configured server
        // still decides through its answer.
        if (m_updateState->stage() != CheckState::Stage::Done) {
            if (m_hooks.setTransferItemVisible)
                m_hooks.setTransferItemVisible(true);
            if (m_hooks.setExportPanelVisible)
                m_hooks.setExportPanelVisible(true);
            m_updateState->fail();
            emit updateCheckEnded();
        }
        return;
    }
    const QString path = informationFilePath();
    // start refuses while a check runs or after one was applied, so repeated calls do nothing.
    if (!m_updateState->start(path))
        return;
    if (m_updateThread.joinable())
        m_updateThread.join();  // an earlier check that failed has ended or is about to
    // The link and the state are shared pointers, so the thread keeps its own references to them.
    m_updateThread = std::thread([self = this, link = m_link, state = m_updateState,
                                  servers = m_config.updateServers, options = m_config.fetch, path] {
        const QString request = QStringLiteral("wx/update/index.php?") + versionCodeText();
        for (const QString& base : servers) {
            // Checked before each server, so a cancel does not wait out the timeouts of the
            // servers still to try.
            if (options.cancel && options.cancel->load())
                return;
            if (DownloadMarkedFile(base + request, path, options)) {
                // Success leaves the state Running; ShowUpDate, not this thread, marks it Done.
                link->callAndWait([self, path] { self->ShowUpDate(path); });
                return;
            }
        }
        // Reached only when every server failed or gave no marker; Failed lets a later call retry.
        state->fail();
        link->post([self] { emit self->updateCheckEnded(); });
    });
}

void OnlineNotices::ShowUpDate(const QString& path) {
    // The check is marked Done, the downloaded file removed and the end signalled even if reading
    // or applying the answer throws.
    AtExit cleanup{[this, path] {
        m_updateState->finish();
        QFile::remove(path);
        emit updateCheckEnded();
    }};
    applyAnswer(UpdateInfo::read(path));
}

void OnlineNotices::applyAnswer(const UpdateInfo& info) {
    // Kept so the advertisement download, ShowUpAD and Image6Click can use its addresses and
    // height later.
    m_answer = info;

    if (info.hasNotice()) {
        const QString digest = info.noticeDigest();
        // The digest is stored before the box opens, so the same notice is not shown again while
        // the stored digest matches.
        if (digest != m_settings.readString(kGlobal, kShowNotic, QString())) {
            m_settings.writeString(kGlobal, kShowNotic, digest);
            m_dialogs.messageBox(m_hooks.parent, kCaption, info.alertnoticm, Dialogs::Icon::Information,
                                 Dialogs::Buttons::Ok);
            if (const QString page = info.noticePage(); !page.isEmpty())
                m_dialogs.openUrl(page);
        }
    }

    if (info.enablesTransfer() && m_hooks.setTransferItemVisible)
        m_hooks.setTransferItemVisible(true);
    if (info.enablesExport() && m_hooks.setExportPanelVisible)
        m_hooks.setExportPanelVisible(true);
    if (info.hasAdvertLink() && m_hooks.setAdvertHandCursor)
        m_hooks.setAdvertHandCursor();

    if (info.hasAdvertPicture()) {
        const QString name = info.advertFileName();
        if (name.isEmpty()) {
            // No file name to save under: nothing to download.
            if (m_advertState->stage() != CheckState::Stage::Done) {
                m_advertState->fail();
                emit advertCheckEnded();
            }
        } else {
            const QString localPath = QDir(m_config.tempFolder).filePath(name);
            // A file already present is shown directly, without downloading it again.
            if (QFileInfo(localPath).isFile())
                ShowUpAD(localPath);
            else
                startAdvertDownload(localPath);
        }
    }

    if (info.offersNewVersion()) {
        m_dialogs.messageBox(m_hooks.parent, kCaption, info.newVersionMessage(), Dialogs::Icon::Information,
                             Dialogs::Buttons::Ok);
        if (const QString page = info.downloadPage(); !page.isEmpty())
            m_dialogs.openUrl(page);
        // The quit hook runs only after the message box and the download page have been handled.
        if (info.quitsAfterNewVersion() && m_hooks.quit)
            m_hooks.quit();
    }
}

void OnlineNotices::startAdvertDownload(const QString& localPath) {
    // Same guard as the update check: one download at a time and none once a picture has been
    // shown.
    if (!m_advertState->start(localPath))
        return;
    if (m_advertThread.joinable())
        m_advertThread.join();
    // The picture address is copied from the stored answer when the thread starts, so a later
    // answer does not change this download.
    m_advertThread = std::thread([self = this, link = m_link, state = m_advertState, url = m_answer.adpic,
                                  options = m_config.fetch, localPath] {
        if (DownloadMarkedFile(url, localPath, options)) {
            link->callAndWait([self, localPath] { self->ShowUpAD(localPath); });
            return;
        }
        state->fail();
        link->post([self] { emit self->advertCheckEnded(); });
    });
}

void OnlineNotices::ShowUpAD(const QString& path) {
    // Done only when the file exists and the hook reports a picture; otherwise Failed, so a later
    // answer can retry the download.
    const bool shown =
        QFileInfo(path).isFile() && m_hooks.showAdvert && m_hooks.showAdvert(path, m_answer.adheight);
    if (shown)
        m_advertState->finish();
    else
        m_advertState->fail();
    emit advertCheckEnded();
}

void OnlineNotices::Image6Click() {
    // The length floor and the web-address check keep a short or non-web value from being opened.
    if (m_answer.adurl.size() >= 6 && isWebAddress(m_answer.adurl))
        m_dialogs.openUrl(m_answer.adurl);
}
