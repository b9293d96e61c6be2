import QtQuick
import Velquist

// The page carousel; pages are added from C++ and change only through load_slide.
AnalysisCarouselBase {
}
