#include "uikit/QtTranslations.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

// Texts the toolkit shows in its file dialogs that its own Chinese catalogue leaves in English (the
// file icon provider's type names: the "类型" column and the folder lines of the dialogs).
class MissingQtTexts : public QTranslator {
  public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0 && qstrcmp(context, "QFileIconProvider") != 0)
            return {};
        static const QHash<QByteArray, QString> texts{
            {"Folder", QStringLiteral("文件夹")},      {"File", QStringLiteral("文件")},
            {"%1 File", QStringLiteral("%1 文件")},    {"Drive", QStringLiteral("驱动器")},
            {"Shortcut", QStringLiteral("快捷方式")},  {"Alias", QStringLiteral("替身")},
            {"File Folder", QStringLiteral("文件夹")}, {"Unknown", QStringLiteral("未知")}};
        return texts.value(QByteArray(sourceText));
    }

    bool isEmpty() const override { return false; }
};

}  // namespace

void chooseChineseLocale() {
    // The file dialogs write dates in the system locale's way (read once when the toolkit starts)
    // and name file types in the default locale's language; the program's texts are Chinese
    // whatever the system's language is, so these are too.
    if (qEnvironmentVariableIsEmpty("LC_ALL"))
        qputenv("LC_TIME", "zh_CN.UTF-8");
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
}

bool installQtTranslations(QCoreApplication& app) {
    // "qt" is the catalogue that pulls in the modules' own files (qtbase, qtmultimedia …). The
    // program's texts are Chinese whatever the system's language is, so the toolkit's are too.
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qt_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(new MissingQtTexts(&app));
    return QCoreApplication::installTranslator(translator);
}
