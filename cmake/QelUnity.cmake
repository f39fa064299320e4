# Files that keep out of the unity batches: each defines a file-local name (in an unnamed
# namespace, or static) that a neighbour in its batch defines too, or its calls become
# ambiguous beside a neighbour's helpers. Such a file compiles alone, as every file did
# before the batches. A line reads "<folder of the target>|<file>", both from the top of
# the tree. A new file that clashes goes here, or renames its local names.
set(QEL_UNITY_SKIP
  addin|addin/src/ColumnContentsDlg.cpp
  addin|addin/src/ColumnsDlg.cpp
  addin|addin/src/ConnectDlg.cpp
  addin|addin/src/DbExport.cpp
  addin|addin/src/SmallDialogs.cpp
  addin|addin/src/TavWordAddinObject.cpp
  controls|controls/src/GraphEngine.cpp
  controls|controls/src/HistogramInput.cpp
  controls|controls/src/HistogramSheet.cpp
  controls|controls/src/LineListEditor.cpp
  controls|controls/src/ProfilePlot.cpp
  controls|controls/tests/HistogramSheetTest.cpp
  controls|controls/tests/PhotoPersistTest.cpp
  controls|controls/tests/ViewerEventsTest.cpp
  dialogs|dialogs/src/AnaSettingsSheet.cpp
  dialogs|dialogs/src/DeltaTDlg.cpp
  dialogs|dialogs/src/ImageCommands.cpp
  dialogs|dialogs/src/ImageSettingsSheet.cpp
  dialogs|dialogs/src/IsothermPage.cpp
  dialogs|dialogs/src/NewImgSettingsPage.cpp
  dialogs|dialogs/src/ObjParPage.cpp
  dialogs|dialogs/src/QelIRDlg.cpp
  dialogs|dialogs/src/SheetPage.cpp
  dialogs|dialogs/src/TextCmtPage.cpp
  dialogs|dialogs/tests/DeltaTDlgTest.cpp
  dialogs|dialogs/tests/FormulaTestSupport.cpp
  dialogs|dialogs/tests/IconButtonsTest.cpp
  platform/com|platform/com/tests/CategoriesTest.cpp
  platform/ole|platform/ole/src/site.cpp
  platform/ole|platform/ole/tests/DropDataTest.cpp
  platform/ole|platform/ole/tests/PictureTest.cpp
  platform/ole|platform/ole/tests/SiteTest.cpp
  platform/win/dialog|platform/win/dialog/tests/CommonControlTest.cpp
  platform/win/dialog|platform/win/dialog/tests/DrawTest.cpp
  platform/win/dialog|platform/win/dialog/tests/ListDrawTest.cpp
  platform/win/dialog|platform/win/dialog/tests/ListScrollTest.cpp
  platform/win/dialog|platform/win/dialog/tests/LoopTest.cpp
  platform/win/dialog|platform/win/dialog/tests/MenuBarTest.cpp
  platform/win/dialog|platform/win/dialog/tests/ModalTest.cpp
  platform/win/dialog|platform/win/dialog/tests/ModelessTest.cpp
  platform/win/dialog|platform/win/dialog/tests/SheetTest.cpp
  platform/win/dialog|platform/win/dialog/tests/ShellTest.cpp
  platform/win/dialog|platform/win/dialog/tests/TreeViewTest.cpp
  platform/win/dialog|platform/win/dialog/tests/WizardTest.cpp
  platform/win/gdi|platform/win/gdi/tests/BitmapResourceTest.cpp
  platform/win/gdi|platform/win/gdi/tests/PatternBrushTest.cpp
  platform/win/gdi|platform/win/gdi/tests/ShapeTest.cpp
  platform/win/gdi|platform/win/gdi/tests/TextTest.cpp
  platform/win/window|platform/win/window/tests/ContextMenuTest.cpp
  platform/win|platform/win/dialog/CommonControls.cpp
  platform/win|platform/win/dialog/ListView.cpp
  platform/win|platform/win/dialog/Lists.cpp
  platform/win|platform/win/dialog/TreeView.cpp
  platform/win|platform/win/gdi/src/draw.cpp
  platform/win|platform/win/tests/RegistryTest.cpp
  platform/win|platform/win/window/Paint.cpp
  platform/word/impl|platform/word/impl/om/Print.cpp
  platform/word/impl|platform/word/impl/tests/CommandBarsTest.cpp
  platform/word/impl|platform/word/impl/tests/DocumentFileTest.cpp
  platform/word/impl|platform/word/impl/tests/HostTest.cpp
  platform/word/impl|platform/word/impl/tests/ObjectModelTest.cpp
  platform/word/impl|platform/word/impl/tests/PrintTest.cpp
  platform/word/impl|platform/word/impl/tests/SessionTest.cpp
  platform/word/impl|platform/word/impl/tests/StoryTest.cpp
  resources|resources/tests/AddinDialogResourcesTest.cpp
  resources|resources/tests/TablesResourcesTest.cpp
  sdk|sdk/src/QelDib.cpp
  sdk|sdk/src/analysis/AnaToolContext.cpp
  sdk|sdk/src/analysis/tests/LineInputTest.cpp
  sdk|sdk/src/anashapes/tests/AreaToolTest.cpp
  sdk|sdk/src/anashapes/tests/LineTest.cpp
  sdk|sdk/src/anashapes/tests/MarkerDiffTest.cpp
  sdk|sdk/src/anashapes/tests/SpotBoxTest.cpp
  sdk|sdk/src/anastream/tests/AnaStreamFailureTest.cpp
  sdk|sdk/src/comments/tests/TextCmtListTest.cpp
  sdk|sdk/src/dib/tests/DibBitmapTest.cpp
  sdk|sdk/src/dib/tests/DibTestSupport.cpp
  sdk|sdk/src/formats/aff/AffFile.cpp
  sdk|sdk/src/formats/aff/AffImage.cpp
  sdk|sdk/src/formats/aff/AffSeqImage.cpp
  sdk|sdk/src/formats/aff/AnaBlock.cpp
  sdk|sdk/src/formats/aff/tests/AffTest.cpp
  sdk|sdk/src/formats/aff/tests/AffTextScaleTest.cpp
  sdk|sdk/src/formats/aidi/AiDiFile.cpp
  sdk|sdk/src/formats/aidi/AiDiImage.cpp
  sdk|sdk/src/formats/aidi/tests/AiDiTest.cpp
  sdk|sdk/src/formats/fff/tests/FffWriteTest.cpp
  sdk|sdk/src/formats/fixed/tests/FixedTest.cpp
  sdk|sdk/src/formats/fixed/tests/LegacyConversionTest.cpp
  sdk|sdk/src/formats/stg/tests/StgDerivedTest.cpp
  sdk|sdk/src/formats/stg/tests/StgSourceTest.cpp
  sdk|sdk/src/formats/tiff/TiffImage32.cpp
  sdk|sdk/src/formats/tiff/tests/TiffTest.cpp
  sdk|sdk/src/image/tests/ImageConvertTest.cpp
  sdk|sdk/src/image/tests/ImageStatisticsTest.cpp
  sdk|sdk/src/palette/tests/PaletteFileTest.cpp
  sdk|sdk/src/scale/tests/ColorBarTest.cpp
  sdk|sdk/src/scale/tests/ScaleIsoTest.cpp
  sdk|sdk/src/scale/tests/ScaleRecordTest.cpp
  sdk|sdk/src/sound/SoundTempFile.cpp
  sdk|sdk/src/sound/tests/QelSoundTest.cpp
  sdk|sdk/src/sound/tests/SoundBlocksTest.cpp
  sdk|sdk/src/sound/tests/SoundTempFileTest.cpp
  sdk|sdk/src/util/tests/SaturateTest.cpp
  sdk|sdk/tests/AnalysisItfTest.cpp
  sdk|sdk/tests/LineCursorItfTest.cpp
  shared/anadata|shared/anadata/tests/AnaDataSubscriptionTest.cpp
  shared/formula|shared/formula/tests/FormulaEngineTest.cpp
  shared/qeldc|shared/qeldc/tests/QelMetaFileDCTest.cpp
  shared/resmodule|shared/resmodule/tests/ResModuleTest.cpp
  shared/resmodule|shared/resmodule/tests/ValueFormatterTest.cpp
  tables|tables/src/FieldContentsDlg.cpp
  tables|tables/src/RowWriters.cpp
  tables|tables/tests/AnaListsTest.cpp
  tables|tables/tests/FieldContentsDlgTest.cpp
  tables|tables/tests/GoldenTableTest.cpp
  tables|tables/tests/RowWritersTest.cpp
  tables|tables/tests/TableItemsDlgTest.cpp
  tools/tablesdemo|tools/tablesdemo/ManagerDemo.cpp
  platform/win|platform/win/src/token.cpp
)

# Called once every folder is read: a source file's properties belong to the folder whose
# target compiles it.
function(qel_apply_unity_skips)
  foreach(entry IN LISTS QEL_UNITY_SKIP)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 folder)
    list(GET parts 1 file)
    set_source_files_properties("${PROJECT_SOURCE_DIR}/${file}"
      DIRECTORY "${PROJECT_SOURCE_DIR}/${folder}"
      PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
endfunction()
