// The 3D scene of ImuView: a camera at the origin looking down -z, two lights, and one node that carries
// every object of the model, so the whole model moves as one with the IMU values.
import QtQuick
import QtQuick3D

View3D {
    id: view

    // Touches, clicks and the wheel belong to the ImuView around the scene.
    enabled: false

    property var geometries: []
    property url shader
    readonly property alias imu_obj: model_node

    environment: SceneEnvironment {
        backgroundMode: SceneEnvironment.Transparent
        antialiasingMode: SceneEnvironment.MSAA
        antialiasingQuality: SceneEnvironment.High
    }

    PerspectiveCamera {
        fieldOfView: 15
        clipNear: 1
        clipFar: 1000
    }

    DirectionalLight {
        eulerRotation: Qt.vector3d(-35, -30, 0)
        brightness: 1.0
    }

    DirectionalLight {
        eulerRotation: Qt.vector3d(-10, 150, 0)
        brightness: 0.35
    }

    Node {
        id: model_node

        Repeater3D {
            model: view.geometries

            Model {
                geometry: modelData
                materials: [
                    CustomMaterial {
                        shadingMode: CustomMaterial.Shaded
                        fragmentShader: view.shader
                        cullMode: Material.NoCulling
                        property vector3d mat_specular: Qt.vector3d(0.85, 0.85, 0.85)
                        property vector3d mat_color: Qt.vector3d(1.0, 1.0, 1.0)
                        property vector3d mat_diffuse: Qt.vector3d(0.5, 0.5, 0.5)
                        property real mat_transparency: 1.0
                        property real mat_intensity: 0.5
                    }
                ]
            }
        }
    }
}
