#include "browse/MessageModel.h"

MessageModel::MessageModel(QObject* parent)
    : LazyResultModel(
          {QStringLiteral("type0"), QStringLiteral("des0"), QStringLiteral("mes0"), QStringLiteral("time0"),
           QStringLiteral("MesSvrID"), QStringLiteral("type"), QStringLiteral("MesLocalID")},
          {QStringLiteral("类型"), QString(), QStringLiteral("内容"), QStringLiteral("发送时间"), QString(),
           QString(), QString()},
          parent) {}
