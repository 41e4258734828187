#include "shots/details/shot_details_handler.h"

namespace shots
{

DetailContainer make_detail_container(QWidget*) { return {}; }
ShotDetailsDisplay create_shot_details_handler(const QString&, QObject*, const DetailContainer&, std::function<void()>)
{
    return [](const QString&) {};
}

} // namespace shots
