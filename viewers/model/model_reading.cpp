#include "viewers/model/model_reading.h"

#include "viewers/model/model_file_check.h"

#include <QFile>
#include <QFileInfo>

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <meshoptimizer.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <new>

namespace viewers
{
namespace
{

constexpr size_t POSITION_SIZE = 3 * sizeof(float);
constexpr size_t COLOR_SIZE = 4 * sizeof(float);

using Colour = std::array<float, 4>;

// Triangles, one shared vertex per identical corner, the scene's transforms applied, and points
// and lines kept apart from the triangles so that they can be left out.
constexpr unsigned int IMPORT_STEPS = aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_SortByPType |
                                      aiProcess_PreTransformVertices | aiProcess_ValidateDataStructure;

// The colour the file gives a part through its material; none for the library's stand-in
// material of a file that names none.
std::optional<Colour> material_colour(const aiScene& scene, const aiMesh& mesh)
{
    if (mesh.mMaterialIndex >= scene.mNumMaterials) {
        return std::nullopt;
    }
    const aiMaterial& material = *scene.mMaterials[mesh.mMaterialIndex];
    if (material.GetName() == aiString(AI_DEFAULT_MATERIAL_NAME)) {
        return std::nullopt;
    }
    aiColor4D colour;
    if (material.Get(AI_MATKEY_BASE_COLOR, colour) == AI_SUCCESS ||
        material.Get(AI_MATKEY_COLOR_DIFFUSE, colour) == AI_SUCCESS) {
        return Colour{colour.r, colour.g, colour.b, colour.a};
    }
    return std::nullopt;
}

// Appends the part's vertices and triangles; with `fill`, a colour per vertex: the file's vertex
// colour where it has one, else `fill`.
void append_mesh(TriangleMesh& out, const aiMesh& mesh, bool with_normals, const Colour* fill)
{
    const auto base = static_cast<std::uint32_t>(out.vertex_count());
    for (unsigned int v = 0; v < mesh.mNumVertices; ++v) {
        const aiVector3D& p = mesh.mVertices[v];
        out.positions.insert(out.positions.end(), {p.x, p.y, p.z});
        if (with_normals) {
            const aiVector3D& n = mesh.mNormals[v];
            out.normals.insert(out.normals.end(), {n.x, n.y, n.z});
        }
        if (fill && mesh.HasVertexColors(0)) {
            const aiColor4D& c = mesh.mColors[0][v];
            out.colors.insert(out.colors.end(), {c.r, c.g, c.b, c.a});
        } else if (fill) {
            out.colors.insert(out.colors.end(), fill->begin(), fill->end());
        }
    }
    for (unsigned int f = 0; f < mesh.mNumFaces; ++f) {
        const aiFace& face = mesh.mFaces[f];
        if (face.mNumIndices == 3) {
            out.indices.insert(out.indices.end(),
                               {base + face.mIndices[0], base + face.mIndices[1], base + face.mIndices[2]});
        }
    }
}

// The parts as one mesh: one colour for all of them stays the mesh's base colour; vertex colours,
// or parts of different colours, become a colour per vertex (grey for a part without colour).
TriangleMesh merge_parts(const aiScene& scene, const std::vector<const aiMesh*>& parts)
{
    const bool with_normals =
        std::all_of(parts.begin(), parts.end(), [](const aiMesh* mesh) { return mesh->HasNormals(); });
    std::vector<std::optional<Colour>> colours;
    bool per_vertex = false;
    for (const aiMesh* part : parts) {
        colours.push_back(material_colour(scene, *part));
        per_vertex = per_vertex || part->HasVertexColors(0) || colours.back() != colours.front();
    }
    TriangleMesh mesh;
    if (!per_vertex) {
        mesh.base_color = colours.front();
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        const Colour fill = colours[i].value_or(MODEL_GREY);
        append_mesh(mesh, *parts[i], with_normals, per_vertex ? &fill : nullptr);
    }
    return mesh;
}

} // namespace

MeshResult read_triangle_mesh(const QString& file_path)
{
    MeshResult result;
    if (file_path.toLower().endsWith(QLatin1String(".usd"))) {
        result.error = QStringLiteral("USD models are not supported in this build");
        return result;
    }
    if (const std::optional<QString> refusal = model_file_refusal(file_path)) {
        result.error = *refusal;
        return result;
    }
    try {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(QFile::encodeName(file_path).constData(), IMPORT_STEPS);
        if (!scene) {
            result.error = QString::fromUtf8(importer.GetErrorString());
            if (result.error.isEmpty()) {
                result.error = QStringLiteral("The file could not be read");
            }
            return result;
        }
        std::vector<const aiMesh*> triangle_meshes;
        for (unsigned int i = 0; i < scene->mNumMeshes; ++i) {
            if (scene->mMeshes[i]->mPrimitiveTypes & aiPrimitiveType_TRIANGLE) {
                triangle_meshes.push_back(scene->mMeshes[i]);
            }
        }
        if (triangle_meshes.empty()) {
            result.error = QStringLiteral("No valid mesh found in scene");
            return result;
        }
        TriangleMesh mesh = merge_parts(*scene, triangle_meshes);
        if (mesh.vertex_count() == 0 || mesh.face_count() == 0) {
            result.error = QStringLiteral("Invalid mesh data");
            return result;
        }
        result.mesh = std::move(mesh);
    } catch (const std::bad_alloc&) {
        throw; // the reader reports its memory limit
    } catch (const std::exception& e) {
        result.error = QString::fromUtf8(e.what());
    }
    return result;
}

TriangleMesh simplify_mesh(const TriangleMesh& mesh, qint64 target_faces)
{
    // Corners at the same place (and of the same colour) become one vertex, so that the simplifier
    // sees the surface whole (normals and files that repeat a vertex per face would otherwise cut
    // it into pieces); corners of different colours stay apart as seams.
    const size_t vertex_count = static_cast<size_t>(mesh.vertex_count());
    const bool with_colors = mesh.colors.size() == 4 * vertex_count;
    const meshopt_Stream streams[] = {{mesh.positions.data(), POSITION_SIZE, POSITION_SIZE},
                                      {mesh.colors.data(), COLOR_SIZE, COLOR_SIZE}};
    std::vector<unsigned int> remap(vertex_count);
    const size_t unique = meshopt_generateVertexRemapMulti(remap.data(), mesh.indices.data(), mesh.indices.size(),
                                                           vertex_count, streams, with_colors ? 2 : 1);
    std::vector<float> positions(unique * 3);
    meshopt_remapVertexBuffer(positions.data(), mesh.positions.data(), vertex_count, POSITION_SIZE, remap.data());
    std::vector<float> colors(with_colors ? unique * 4 : 0);
    if (with_colors) {
        meshopt_remapVertexBuffer(colors.data(), mesh.colors.data(), vertex_count, COLOR_SIZE, remap.data());
    }
    std::vector<unsigned int> indices(mesh.indices.size());
    meshopt_remapIndexBuffer(indices.data(), mesh.indices.data(), mesh.indices.size(), remap.data());

    const size_t target_indices = static_cast<size_t>(std::max<qint64>(1, target_faces)) * 3;
    std::vector<unsigned int> reduced(indices.size());
    // A relative error of 1 leaves the face count alone to decide where the simplifier stops.
    size_t count = meshopt_simplify(reduced.data(), indices.data(), indices.size(), positions.data(), unique,
                                    POSITION_SIZE, target_indices, 1.0f, 0, nullptr);
    if (count > target_indices + target_indices / 4) {
        count = meshopt_simplifySloppy(reduced.data(), indices.data(), indices.size(), positions.data(), unique,
                                       POSITION_SIZE, target_indices, 1.0f, nullptr);
    }
    reduced.resize(count);

    // Only the vertices the remaining faces use, in the order they are first used.
    std::vector<unsigned int> fetch(unique);
    const size_t used = meshopt_optimizeVertexFetchRemap(fetch.data(), reduced.data(), reduced.size(), unique);
    TriangleMesh out;
    out.base_color = mesh.base_color;
    out.indices.resize(reduced.size());
    meshopt_remapIndexBuffer(out.indices.data(), reduced.data(), reduced.size(), fetch.data());
    out.positions.resize(unique * 3);
    meshopt_remapVertexBuffer(out.positions.data(), positions.data(), unique, POSITION_SIZE, fetch.data());
    out.positions.resize(used * 3);
    if (with_colors) {
        out.colors.resize(unique * 4);
        meshopt_remapVertexBuffer(out.colors.data(), colors.data(), unique, COLOR_SIZE, fetch.data());
        out.colors.resize(used * 4);
    }
    compute_normals(out);
    return out;
}

MeshResult load_3d_model(const QString& file_path)
{
    MeshResult result = read_triangle_mesh(file_path);
    if (!result.mesh) {
        return result;
    }
    // Before the reduction, which cannot weigh such a vertex either.
    if (QString refusal = non_finite_refusal(*result.mesh); !refusal.isEmpty()) {
        result.mesh.reset();
        result.error = std::move(refusal);
        return result;
    }
    try {
        const qint64 faces = result.mesh->face_count();
        if (faces > SIMPLIFICATION_THRESHOLD) {
            const double fraction = reduction_fraction(faces);
            const auto target = static_cast<qint64>(std::llround(static_cast<double>(faces) * (1.0 - fraction)));
            result.mesh = simplify_mesh(*result.mesh, target);
        } else {
            make_normals_unit(*result.mesh);
        }
    } catch (const std::bad_alloc&) {
        throw; // the reader reports its memory limit
    } catch (const std::exception& e) {
        result.mesh.reset();
        result.error = QString::fromUtf8(e.what());
    }
    return result;
}

} // namespace viewers
