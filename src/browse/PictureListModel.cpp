/*
 * Gives LazyResultModel the same five column names, MesLocalID to MesSvrID, for both of its lists,
 * in the order the Position enum numbers them.
 */
#include "browse/PictureListModel.h"

PictureListModel::PictureListModel(QObject* parent)
    : LazyResultModel({QStringLiteral("MesLocalID"), QStringLiteral("des"), QStringLiteral("mes"),
                       QStringLiteral("time0"), QStringLiteral("MesSvrID")},
                      {QStringLiteral("MesLocalID"), QStringLiteral("des"), QStringLiteral("mes"),
                       QStringLiteral("time0"), QStringLiteral("MesSvrID")},
                      parent) {}
