#pragma once

#include "browse/ResultRowReader.h"
#include "export/ExportRows.h"

class LazyResultModel;

// The message grid's result set read by the grid's column positions (1 des0, 3 time0, 5 type,
// 2 mes0, 6 MesLocalID), front to back in one pass over the table.
class ModelExportRows : public ExportRowSource {
  public:
    explicit ModelExportRows(LazyResultModel& model);
    int rowCount() const override;
    // Rows are read in order; going back to an earlier row reads it by itself. Throws UserError
    // when the table lost rows since the grid was filled.
    ExportRow row(int index) override;

  private:
    static ExportRow fromPositions(const std::function<QVariant(int)>& value);

    LazyResultModel& m_model;
    ResultRowReader m_reader;
    int m_current = -1;
};
