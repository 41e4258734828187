#pragma once

#include "storyboard/gallery/add_takes_dialog.h"

// The modal dialog that adds 1 to 100 new, empty video takes to one shot: for each an empty
// media/<shot_id>/video_<NN>.mp4 with its companion video_<NN>.png and their final_video and
// video_workflow rows, with the take ids shot creation gives those files. The numbers follow the
// highest one in use by the shot's final-video rows (files present or not) and by the video_<NN>
// files in its folder (the shared take numbering), so no file of the folder is ever taken over.
// The form and the flow are the add-takes dialog's; this class brings the texts of video takes.
// Opened by the video takes window with its shot's id. GUI thread.
namespace storyboard
{

class AddTakeDialog final : public AddTakesDialogBase
{
    Q_OBJECT

public:
    // The shot's name and id (none for a shot that is not known) and the project folder.
    AddTakeDialog(const QString&, std::optional<qint64>, const QString&, QWidget* parent = nullptr);
};

} // namespace storyboard
