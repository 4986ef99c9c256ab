#pragma once

// Where an export's front-to-back pass over the grid's ordered statement stands. The pass cannot
// go back, so a row behind it is read by itself; a pass that ends before the row the export asks
// for means the table lost rows since the grid was filled.
class ForwardRowCursor {
  public:
    // Whether row lies behind the pass and has to be read by itself.
    bool isBehind(int row) const { return row < m_current; }

    // Steps the pass until it stands at row: step() moves it by one row and returns false after the
    // last. Throws UserError when the rows run out first.
    template <typename Step>
    void moveTo(int row, const Step& step) {
        while (m_current < row) {
            if (!step())
                throwRowsChanged();
            ++m_current;
        }
    }

  private:
    [[noreturn]] static void throwRowsChanged();

    int m_current = -1;
};
