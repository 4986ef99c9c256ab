#pragma once

#include "search/SearchHitsModel.h"

#include <QHash>
#include <QWidget>

class OptionalDateEdit;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class SearchWorker;

// "搜索全部聊天": one text box and filters over every chat of the open account, the hits newest
// first. The index is brought up to date when the window opens (a first build shows its progress
// and can be cancelled); all index work runs on the worker's thread.
class SearchWindow : public QWidget {
    Q_OBJECT
  public:
    // chatNames: the shown name of each chat by user name.
    SearchWindow(SearchWorker& worker, QHash<QString, QString> chatNames, QWidget* parent = nullptr);

    QLineEdit* textEdit() const { return m_text; }
    QComboBox* kindBox() const { return m_kind; }      // "全部", "单聊", "群聊"
    QComboBox* senderBox() const { return m_sender; }  // "全部", "对方", "我"
    OptionalDateEdit* fromEdit() const { return m_from; }
    OptionalDateEdit* toEdit() const { return m_to; }
    QPushButton* searchButton() const { return m_searchButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    QProgressBar* progressBar() const { return m_progress; }
    QLabel* countLabel() const { return m_count; }
    QTableView* resultView() const { return m_table; }
    SearchHitsModel& hits() { return m_hits; }
    // True while an update or a search runs on the worker.
    bool isBusy() const { return m_pending > 0; }

    void runSearch();
    void openHitAt(int row);

  signals:
    void openHit(const QString& chatUserName, const QString& chatHash, qint64 localId);

  private:
    void startUpdate();
    void setIndexing(bool indexing);

    SearchWorker& m_worker;
    QHash<QString, QString> m_chatNames;
    SearchHitsModel m_hits;
    QLineEdit* m_text = nullptr;
    QComboBox* m_kind = nullptr;
    QComboBox* m_sender = nullptr;
    OptionalDateEdit* m_from = nullptr;
    OptionalDateEdit* m_to = nullptr;
    QPushButton* m_searchButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_status = nullptr;
    QTableView* m_table = nullptr;
    bool m_indexReady = false;
    bool m_searchAfterUpdate = false;
    int m_pending = 0;
    quint64 m_serial = 0;
};
