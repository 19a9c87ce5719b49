// CTableWidget: the table of dialogs that list items outside the model windows (the system variables editor).
#pragma once

#include <QTableWidget>

// Draws its grid in the program's grid colour, darkened, and lays every item
// out with fixed options: text right-aligned unless the item says otherwise,
// the icon at the right in 20 x 20. Thread: GUI. Owner: its dialog.
class CTableWidget : public QTableWidget {
    Q_OBJECT
public:
    explicit CTableWidget(QWidget *parent = nullptr);

protected:
    void initViewItemOption(QStyleOptionViewItem *option) const override;
};
