#pragma once

#include <QMutex>
#include <QString>

// Where the update check or the advertisement download stands. Shared by a worker thread and the
// window's thread, so every access is guarded.
class CheckState {
  public:
    enum class Stage { NotStarted, Running, Failed, Done };

    Stage stage() const;
    // The file the running check writes; empty in every other stage.
    QString path() const;

    // Moves to Running with the given file unless a check is running or has been applied; returns
    // whether it did, so that two starts never race for the same file.
    bool start(const QString& path);
    void fail();
    void finish();

  private:
    mutable QMutex m_mutex;
    Stage m_stage = Stage::NotStarted;
    QString m_path;
};
