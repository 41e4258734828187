#pragma once

#include "tests/support/png_files.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <vector>

// Workflow texts as image generators embed them in their PNGs, for the metadata reports' tests and
// benchmark: a node graph of the shape ComfyUI saves, and two hostile texts.
namespace workflow_texts
{

// One node of a generator's graph, written compactly as the generator does.
inline QByteArray graph_node(int id)
{
    const QByteArray n = QByteArray::number(id);
    const QByteArray prompt = "a lone lighthouse on a cliff at dusk, volumetric fog, cinematic lighting, "
                              "35mm film grain, highly detailed, shot " +
                              n + ", muted teal and amber palette, wide establishing angle";
    return "{\"id\":" + n + ",\"type\":\"KSampler\",\"pos\":[" + QByteArray::number(id * 37 % 2000) + "," +
           QByteArray::number(id * 91 % 1500) + "],\"size\":{\"0\":315,\"1\":262},\"flags\":{},\"order\":" + n +
           ",\"mode\":0,\"inputs\":[{\"name\":\"model\",\"type\":\"MODEL\",\"link\":" + n +
           "},{\"name\":\"positive\",\"type\":\"CONDITIONING\",\"link\":" + QByteArray::number(id + 1) +
           "},{\"name\":\"negative\",\"type\":\"CONDITIONING\",\"link\":" + QByteArray::number(id + 2) +
           "},{\"name\":\"latent_image\",\"type\":\"LATENT\",\"link\":" + QByteArray::number(id + 3) +
           "}],\"outputs\":[{\"name\":\"LATENT\",\"type\":\"LATENT\",\"links\":[" + QByteArray::number(id + 4) +
           "],\"slot_index\":0}],\"properties\":{\"Node name for S&R\":\"KSampler\"},\"widgets_values\":[" +
           QByteArray::number(qint64(id) * 7919 + 156680208700286LL) +
           ",\"randomize\",28,7.5,\"dpmpp_2m\",\"karras\",1,\"" + prompt + "\"]}";
}

// A generator's workflow of about `bytes` bytes: nodes, links, groups and the editor's state.
inline QByteArray generator_workflow(qsizetype bytes)
{
    QByteArray nodes;
    QByteArray links;
    int id = 1;
    while (nodes.size() + links.size() < bytes - 200) {
        nodes += (id > 1 ? "," : "") + graph_node(id);
        links += (id > 1 ? ",[" : "[") + QByteArray::number(id) + "," + QByteArray::number(id) + ",0," +
                 QByteArray::number(id + 1) + ",0,\"LATENT\"]";
        ++id;
    }
    return "{\"last_node_id\":" + QByteArray::number(id) + ",\"last_link_id\":" + QByteArray::number(id) +
           ",\"nodes\":[" + nodes + "],\"links\":[" + links +
           "],\"groups\":[],\"config\":{},\"extra\":{\"ds\":{\"scale\":0.8264,\"offset\":[412.5,-96.25]}},"
           "\"version\":0.4}";
}

// An array of arrays nested `depth` levels deep in all, of about `bytes` bytes: its indented form
// grows with the depth.
inline QByteArray nested_arrays(int depth, qsizetype bytes)
{
    const QByteArray item = QByteArray(depth - 1, '[') + '0' + QByteArray(depth - 1, ']');
    QByteArray text = "[" + item;
    while (text.size() + item.size() + 2 < bytes) {
        text += ',' + item;
    }
    return text + ']';
}

// An array of zeros just under 8 MiB: a compressed text chunk of 8 KB inflates to it.
inline QByteArray zero_array()
{
    return "[" + QByteArray("0,").repeated(4194270) + "0]";
}

// The PNG text chunk "workflow" holding `text`: a tEXt, or a zTXt of it compressed.
inline QByteArray workflow_chunk(const QByteArray& text, bool compressed = false)
{
    if (compressed) {
        return png_testing::png_chunk("zTXt", QByteArray("workflow\0\0", 10) + qCompress(text, 9).mid(4));
    }
    return png_testing::png_chunk("tEXt", QByteArray("workflow", 9) + text);
}

// A workflow text and the chunk that holds it, named for a test's trace.
struct WorkflowCase
{
    const char* name;
    QByteArray text;
    QByteArray chunk;
};

// The two hostile workflows: 102 KB of arrays 510 levels deep, whose form indented at every level
// would take 50 MB, and an 8 KB zTXt that inflates to almost 8 MiB, 4 million lines of its form.
inline std::vector<WorkflowCase> hostile_workflows()
{
    const QByteArray nested = nested_arrays(510, 102 * 1024);
    const QByteArray zeros = zero_array();
    return {{"102 KB of arrays 510 levels deep", nested, workflow_chunk(nested)},
            {"8 KB inflating to almost 8 MiB", zeros, workflow_chunk(zeros, true)}};
}

// The lines of an indented text with at most `levels` levels of two spaces in front of each: the
// display's form of an indented workflow.
inline QString indented_at_most(const QString& text, int levels)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        qsizetype spaces = 0;
        while (spaces < line.size() && line.at(spaces) == QLatin1Char(' ')) {
            ++spaces;
        }
        line.remove(0, std::max<qsizetype>(0, spaces - 2 * levels));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace workflow_texts
