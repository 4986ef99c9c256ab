#pragma once

#include "export/ExportRows.h"

class LazyResultModel;

// The message grid's result set read by the grid's column positions (1 des0, 3 time0, 5 type,
// 2 mes0, 6 MesLocalID).
class ModelExportRows : public ExportRowSource {
  public:
    explicit ModelExportRows(LazyResultModel& model) : m_model(model) {}
    int rowCount() const override;
    ExportRow row(int index) override;

  private:
    LazyResultModel& m_model;
};
