-- The image database: inspection reports, their images with camera and object
-- parameters, text comments, custom properties and measurements, and the stored
-- queries that pick images. The programs never create a table; this script makes an
-- empty database for the tests and the demo:  sqlite3 images.db < imagedb.sql
--
-- Keys the database assigns never come back: a copy of an image is named by its irID,
-- so a reused number would let a new row name an old row's file.
-- Text compares without regard to case, as labels are looked up and as stored
-- conditions expect; the export finds a report by its exact file name all the same,
-- since two files whose names differ only in case are two reports.
-- Numbers the query reads into numbers cannot be NULL there.

PRAGMA foreign_keys = OFF;
BEGIN;

CREATE TABLE tblReport (
    rptID       INTEGER PRIMARY KEY AUTOINCREMENT,
    rptFileName TEXT COLLATE NOCASE,
    rptTitle    TEXT COLLATE NOCASE,
    rptDate     TEXT COLLATE NOCASE,
    rptTime     TEXT COLLATE NOCASE,
    rptSecCnt   INTEGER NOT NULL DEFAULT 0,
    rptLint1    INTEGER NOT NULL DEFAULT 0,
    rptLint2    INTEGER NOT NULL DEFAULT 0,
    rptDbl1     DOUBLE NOT NULL DEFAULT 0,
    rptDbl2     DOUBLE NOT NULL DEFAULT 0,
    rptDbl3     DOUBLE NOT NULL DEFAULT 0,
    rptDbl4     DOUBLE NOT NULL DEFAULT 0,
    rptDbl5     DOUBLE NOT NULL DEFAULT 0
);
CREATE INDEX idxReportFileName ON tblReport (rptFileName);

CREATE TABLE tblReportParLabel (
    lblID    INTEGER PRIMARY KEY AUTOINCREMENT,
    lblLabel TEXT COLLATE NOCASE
);
CREATE INDEX idxReportParLabel ON tblReportParLabel (lblLabel);

CREATE TABLE tblReportPar (
    rparRptID   INTEGER NOT NULL DEFAULT 0,
    rparLabelID INTEGER NOT NULL DEFAULT 0,
    rparValue   TEXT COLLATE NOCASE
);
CREATE INDEX idxReportParReport ON tblReportPar (rparRptID);

CREATE TABLE tblIR (
    irID           INTEGER PRIMARY KEY AUTOINCREMENT,
    irRptID        INTEGER NOT NULL DEFAULT 0,
    irPath         TEXT COLLATE NOCASE,
    irDate         TEXT COLLATE NOCASE,
    irTime         TEXT COLLATE NOCASE,
    irTitle        TEXT COLLATE NOCASE,
    irMax          DOUBLE NOT NULL DEFAULT 0,
    irMin          DOUBLE NOT NULL DEFAULT 0,
    irCameraType   TEXT COLLATE NOCASE,
    irCameraSerial TEXT COLLATE NOCASE,
    irCameraLens   TEXT COLLATE NOCASE,
    irCameraFilter TEXT COLLATE NOCASE,
    irZoom         DOUBLE NOT NULL DEFAULT 0,
    irBarCode1     TEXT COLLATE NOCASE,
    irBarCode2     TEXT COLLATE NOCASE,
    irBarCode3     TEXT COLLATE NOCASE,
    irBarCode4     TEXT COLLATE NOCASE,
    irBarCode5     TEXT COLLATE NOCASE,
    irEmis         DOUBLE NOT NULL DEFAULT 0,
    irDistance     DOUBLE NOT NULL DEFAULT 0,
    irAmb          DOUBLE NOT NULL DEFAULT 0,
    irAtm          DOUBLE NOT NULL DEFAULT 0,
    irTrans        DOUBLE NOT NULL DEFAULT 0,
    irRelHum       DOUBLE NOT NULL DEFAULT 0,
    irRef          DOUBLE NOT NULL DEFAULT 0,
    irSecCnt       INTEGER NOT NULL DEFAULT 0,
    irDesc         TEXT COLLATE NOCASE,
    irLint1        INTEGER NOT NULL DEFAULT 0,
    irLint2        INTEGER NOT NULL DEFAULT 0,
    irDbl1         DOUBLE NOT NULL DEFAULT 0,
    irDbl2         DOUBLE NOT NULL DEFAULT 0,
    irDbl3         DOUBLE NOT NULL DEFAULT 0,
    irDbl4         DOUBLE NOT NULL DEFAULT 0,
    irDbl5         DOUBLE NOT NULL DEFAULT 0
);
CREATE INDEX idxIRReport ON tblIR (irRptID);

CREATE TABLE tblIRParLabel (
    lblID    INTEGER PRIMARY KEY AUTOINCREMENT,
    lblLabel TEXT COLLATE NOCASE
);
CREATE INDEX idxIRParLabel ON tblIRParLabel (lblLabel);

CREATE TABLE tblIRPar (
    iparIRID    INTEGER NOT NULL DEFAULT 0,
    iparLabelID INTEGER NOT NULL DEFAULT 0,
    iparValue   TEXT COLLATE NOCASE
);
CREATE INDEX idxIRParIR ON tblIRPar (iparIRID);

CREATE TABLE tblSpot (
    spotIRID  INTEGER NOT NULL DEFAULT 0,
    spotLabel TEXT COLLATE NOCASE,
    spotTemp  DOUBLE,
    spotEmis  DOUBLE,
    spotDist  DOUBLE,
    spotX     INTEGER,
    spotY     INTEGER
);
CREATE INDEX idxSpotIR ON tblSpot (spotIRID);

CREATE TABLE tblLine (
    lineIRID        INTEGER NOT NULL DEFAULT 0,
    lineLabel       TEXT COLLATE NOCASE,
    lineMin         DOUBLE,
    lineMax         DOUBLE,
    lineAvg         DOUBLE,
    lineStd         DOUBLE,
    lineCursor      DOUBLE,
    lineEmis        DOUBLE,
    lineDist        DOUBLE,
    lineX1          INTEGER,
    lineY1          INTEGER,
    lineX2          INTEGER,
    lineY2          INTEGER,
    lineCursorX     INTEGER,
    lineCursorY     INTEGER,
    lineCursorIndex INTEGER
);
CREATE INDEX idxLineIR ON tblLine (lineIRID);

CREATE TABLE tblArea (
    areaIRID   INTEGER NOT NULL DEFAULT 0,
    areaLabel  TEXT COLLATE NOCASE,
    areaMin    DOUBLE,
    areaMax    DOUBLE,
    areaAvg    DOUBLE,
    areaStd    DOUBLE,
    areaEmis   DOUBLE,
    areaDist   DOUBLE,
    areaX1     INTEGER,
    areaY1     INTEGER,
    areaX2     INTEGER,
    areaY2     INTEGER,
    areaRadius INTEGER
);
CREATE INDEX idxAreaIR ON tblArea (areaIRID);

CREATE TABLE tblIso (
    isoIRID  INTEGER NOT NULL DEFAULT 0,
    isoLabel TEXT COLLATE NOCASE,
    isoTemp  DOUBLE,
    isoWidth DOUBLE
);
CREATE INDEX idxIsoIR ON tblIso (isoIRID);

CREATE TABLE tblQueryDesc (
    qryID   INTEGER PRIMARY KEY AUTOINCREMENT,
    qryType INTEGER NOT NULL DEFAULT 0,
    qryDesc TEXT COLLATE NOCASE
);

CREATE TABLE tblQueryFilter (
    fltID    INTEGER PRIMARY KEY AUTOINCREMENT,
    fltQryID INTEGER NOT NULL DEFAULT 0,
    fltType  INTEGER NOT NULL DEFAULT 0,
    fltLabel TEXT COLLATE NOCASE,
    fltOp    TEXT COLLATE NOCASE,
    fltValue TEXT COLLATE NOCASE,
    fltSQL   TEXT
);
CREATE INDEX idxQueryFilterQuery ON tblQueryFilter (fltQryID);

COMMIT;
