#pragma once

#include "storyboard/gallery/add_takes_dialog.h"

// The modal dialog that adds 1 to 100 new base-image takes to one shot: for each an empty
// placeholder media/<shot_id>/base_<NN>.png and an unstarred takes row with the take id shot
// creation gives that file, numbered after the highest number the shot uses for base images (the
// shared take numbering: its rows, files present or not, and its numbered files). The form and
// the flow are the add-takes dialog's; this class brings the texts of image takes. Opened by the
// image takes dialog with its shot's id. GUI thread.
namespace storyboard
{

class AddImageTakeDialog final : public AddTakesDialogBase
{
    Q_OBJECT

public:
    // The shot's name and id (none for a shot that is not known) and the project folder.
    AddImageTakeDialog(const QString&, std::optional<qint64>, const QString&, QWidget* parent = nullptr);
};

} // namespace storyboard
