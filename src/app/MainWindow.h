#pragma once

#include "app/AppContext.h"

#include <QMainWindow>

// TForm1: the main window.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(AppContext& context, QWidget* parent = nullptr);

    const QString& transferStorePath() const { return m_context.transferStore; }

private:
    AppContext& m_context;
};
